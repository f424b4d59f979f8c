#pragma once
// Installing a mod where the instance cannot take it yet, whichever catalogue the mod comes from:
// switching an instance to a mod loader, or making a new instance with one, then installing the
// game with it through the installation run (with its progress events) and the mod into it. A
// later step that fails leaves the earlier ones in place: the switched or new instance stays in
// the library. Each catalogue checks its own arguments first and names the mod installation.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "content/content_result.h"
#include "content/content_state.h"
#include "framework/app_handle.h"
#include "install/install_state.h"
#include "instances/instance.h"
#include "instances/instance_state.h"
#include "instances/paths.h"

namespace quarn::content {

// The managed states the loader switch, the compatible instance and the modpacks work with.
struct ManagedStates {
  instances::InstanceState& instances;
  install::InstallState& install;
  ContentState& content;
};

// Refusal of a new instance for a mod without a mod loader.
inline constexpr const char* kModsNeedLoader = "Los mods requieren Fabric, Forge, NeoForge o Quilt.";

// The catalogue's installation of the mod into an instance made ready for it, in its folder.
using InstallModInto = std::function<Result<ContentInstallResult>(const instances::InstanceId& id,
                                                                  const std::filesystem::path& folder,
                                                                  const instances::Instance& instance)>;

// Switches the instance in `folder` to `target_loader`, without a loader version, announces it,
// installs the game with it, announces it again and installs the mod; answers the mod
// installation's result.
Result<ContentInstallResult> switch_loader_and_install_mod(
    framework::AppHandle& app, const ManagedStates& states, const instances::InstanceId& instance_id,
    const std::filesystem::path& folder, instances::Loader target_loader,
    const std::optional<std::string>& java_path, const InstallModInto& install_mod);

// Creates the instance "<Loader> <version>" with the loader's icon, announces it, installs the
// game and the mod, then answers the instance as stored at the end with the mod installation's
// count and "Instancia «<name>» creada e instalada. " before the mod's message.
Result<instances::InstanceInstallResult> create_instance_and_install_mod(
    framework::AppHandle& app, const ManagedStates& states, std::string_view mc_version,
    instances::Loader loader, const std::optional<std::string>& java_path, const InstallModInto& install_mod);

}  // namespace quarn::content
