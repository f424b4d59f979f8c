#pragma once
// Installing one CurseForge project into an instance: a mod with every required dependency
// (depth first, at most 80 projects), or a resource pack, shader pack, data pack or world, as a
// plan run by the content installer. Each file comes from the CDN and must carry a SHA-1 and match
// it. Also the two commands that first
// give an instance a loader, or create one, for a mod.
#include <cstdint>
#include <optional>
#include <string>

#include "base/result.h"
#include "content/content_result.h"
#include "content/content_state.h"
#include "content/loader_upgrade.h"
#include "framework/app_handle.h"
#include "install/install_state.h"
#include "instances/instance.h"
#include "instances/instance_state.h"

namespace quarn::curseforge {

inline constexpr std::size_t kMaxInstallProjects = 80;

// The project, then the required dependencies of each installed file (last listed first), for
// the instance's game version and loader (any letter case). The instance is marked busy in
// `state` for the whole run. Its record must be on disk (it is not read or written otherwise);
// a failure leaves the instance as it was, and a different file already at a target refuses the
// whole installation. Answers the number of files moved in (an equal file already there is left
// alone and not counted).
Result<content::ContentInstallResult> install_cf_project_into_instance(
    framework::AppHandle& app, content::ContentState& state, std::uint64_t project_id,
    const std::string& instance_id, const std::string& game_version, const std::string& loader);

// Gives the instance `target_loader` (no loader version), reinstalls it, then installs the mod.
Result<content::ContentInstallResult> install_cf_mod_with_loader_upgrade(
    framework::AppHandle& app, const content::ManagedStates& states, const std::string& instance_id,
    std::uint64_t project_id, instances::Loader target_loader, const std::optional<std::string>& java_path);

// Creates "<Loader> <version>", installs it, then installs the mod into it.
Result<instances::InstanceInstallResult> create_compatible_instance_and_install_cf_mod(
    framework::AppHandle& app, const content::ManagedStates& states, std::uint64_t project_id,
    const std::string& mc_version, instances::Loader loader, const std::optional<std::string>& java_path);

}  // namespace quarn::curseforge
