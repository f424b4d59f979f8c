#pragma once
// Installing one Modrinth project into an instance: a mod with every required dependency
// (resolved depth first), or a resource, shader or data pack, as a plan run by the content
// installer. Also the two commands that first give an instance a loader, or create one, for a mod.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "content/content_result.h"
#include "content/content_state.h"
#include "content/loader_upgrade.h"
#include "content/staging.h"
#include "framework/app_handle.h"
#include "instances/instance.h"
#include "json/json.h"

namespace quarn::modrinth {

// The argument `request` of install_modrinth_content. The game version and loader are the
// instance's, as the page knows them; the record itself is not read for them.
struct InstallContentRequest {
  std::string project_id;
  std::string instance_id;
  std::string version;
  std::string loader;  // any letter case

  static constexpr auto json_fields() {
    using namespace quarn::json;
    using R = InstallContentRequest;
    return record<R>("InstallContentRequest", required("projectId", &R::project_id),
                     required("instanceId", &R::instance_id), required("version", &R::version),
                     required("loader", &R::loader));
  }
};

// Limits and seams of one installation; the defaults are the product's.
struct ModrinthInstallOptions {
  content::StagingLimits limits;
  std::size_t max_resolved_projects = 150;
  content::RenameFile rename;  // empty: a plain rename
};

// Answers "Contenido instalado y verificado (N archivos nuevos)." with N the files moved in, or
// the first error. The instance is marked busy in `state` for the whole run.
Result<content::ContentInstallResult> install_modrinth_project(
    framework::AppHandle& app, content::ContentState& state, std::string_view project_id,
    std::string_view instance_id, std::string_view game_version, std::string_view loader,
    const ModrinthInstallOptions& options = {});

// Switches the instance to `target_loader` (also the loader it has), installs it and installs
// the mod; answers the mod installation's result.
Result<content::ContentInstallResult> install_mod_with_loader_upgrade(
    framework::AppHandle& app, const content::ManagedStates& states, std::string_view instance_id,
    std::string_view project_id, instances::Loader target_loader,
    const std::optional<std::string>& java_path);

// Creates the instance "<Loader> <version>", installs it and installs the mod; answers the
// instance as stored at the end with the mod installation's count.
Result<instances::InstanceInstallResult> create_compatible_instance_and_install_mod(
    framework::AppHandle& app, const content::ManagedStates& states, std::string_view project_id,
    std::string_view mc_version, instances::Loader loader, const std::optional<std::string>& java_path);

}  // namespace quarn::modrinth
