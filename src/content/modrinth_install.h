#pragma once
// Installing one Modrinth project into an existing instance: a mod with every required
// dependency (resolved depth first), or a resource, shader or data pack. Everything is
// downloaded, verified and staged first; the instance changes only in the finish, all or nothing.
#include <cstddef>
#include <string>
#include <string_view>

#include "base/result.h"
#include "content/content_state.h"
#include "content/install_frame.h"
#include "content/staging.h"
#include "framework/app_handle.h"
#include "json/json.h"

namespace quarn::content {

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

inline constexpr std::uint64_t kContentInstallTimeoutSeconds = 120;

// Limits and seams of one installation; the defaults are the product's.
struct ModrinthInstallOptions {
  StagingLimits limits;
  std::size_t max_resolved_projects = 150;
  RenameFile rename;  // empty: a plain rename
};

// Answers "Contenido instalado y verificado (N archivos nuevos)." with N the files moved in, or
// the first error. The instance is marked busy in `state` for the whole run.
Result<ContentInstallResult> install_modrinth_project(framework::AppHandle& app, ContentState& state,
                                                      std::string_view project_id,
                                                      std::string_view instance_id,
                                                      std::string_view game_version, std::string_view loader,
                                                      const ModrinthInstallOptions& options = {});

}  // namespace quarn::content
