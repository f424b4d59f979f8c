#pragma once
// Installing a Modrinth mod where the instance cannot take it yet: switching an instance to a mod
// loader, or making a new instance with one, then installing the game with it through the
// installation run (with its progress events) and the mod into it. A later step that fails
// leaves the earlier ones in place: the switched or new instance stays in the library.
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "content/content_state.h"
#include "content/install_frame.h"
#include "framework/app_handle.h"
#include "install/install_state.h"
#include "instances/instance.h"
#include "instances/instance_state.h"

namespace quarn::content {

// The managed states both commands work with.
struct ContentStates {
  instances::InstanceState& instances;
  install::InstallState& install;
  ContentState& content;
};

// Switches the instance to `target_loader` (also the loader it has), installs it and installs
// the mod; answers the mod installation's result.
Result<ContentInstallResult> install_mod_with_loader_upgrade(framework::AppHandle& app,
                                                             const ContentStates& states,
                                                             std::string_view instance_id,
                                                             std::string_view project_id,
                                                             instances::Loader target_loader,
                                                             const std::optional<std::string>& java_path);

// Creates the instance "<Loader> <version>", installs it and installs the mod; answers the
// instance as stored at the end with the mod installation's count.
Result<instances::InstanceInstallResult> create_compatible_instance_and_install_mod(
    framework::AppHandle& app, const ContentStates& states, std::string_view project_id,
    std::string_view mc_version, instances::Loader loader, const std::optional<std::string>& java_path);

}  // namespace quarn::content
