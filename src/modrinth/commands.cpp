/*
 * Adapts calls from the page to the module's typed functions: a handler decodes its arguments,
 * makes one call into the browsing, installing or modpack code, and encodes the answer as JSON.
 * QUARN_TRY leaves the handler with the first error, so an argument that does not decode ends the
 * command before its work starts. The handlers hold no state; the app handle and the managed
 * states come from the invocation. They can be called by name once register_commands has bound
 * them.
 */
#include "modrinth/commands.h"

#include "content/content_state.h"
#include "content/loader_upgrade.h"
#include "framework/record_arg.h"
#include "install/install_state.h"
#include "instances/instance_state.h"
#include "modrinth/browse.h"
#include "modrinth/install.h"
#include "modrinth/mrpack_install.h"

namespace quarn::modrinth {

namespace {

using framework::Invocation;
using Json = nlohmann::ordered_json;

Result<Json> cmd_search_modrinth(const Invocation& inv) {
  // The query is decoded here, but its filters are checked further down, when the search URL is
  // built.
  QUARN_TRY(const content::ContentSearchQuery query,
            framework::record_arg<content::ContentSearchQuery>(inv, "query"));
  QUARN_TRY(const content::CatalogueSearchPage result, search_modrinth(query, inv.app->network_overrides()));
  return json::to_value(result);
}

Result<Json> cmd_list_modrinth_versions(const Invocation& inv) {
  QUARN_TRY(const std::string project_id, inv.arg<std::string>("projectId"));
  QUARN_TRY(const auto entries, list_modrinth_versions(project_id, inv.app->network_overrides()));
  return json::to_value(entries);
}

Result<Json> cmd_inspect_modrinth_project(const Invocation& inv) {
  QUARN_TRY(const std::string project_id, inv.arg<std::string>("projectId"));
  QUARN_TRY(const content::ProjectCompatibility result,
            inspect_modrinth_project(project_id, inv.app->network_overrides()));
  return json::to_value(result);
}

// Version and loader travel as the plain text the page sent. install_modrinth_project checks them
// and turns the loader's name into a Loader, so a wrong name fails there and not while the request
// is decoded.
Result<Json> cmd_install_modrinth_content(const Invocation& inv) {
  QUARN_TRY(const InstallContentRequest request,
            framework::record_arg<InstallContentRequest>(inv, "request"));
  QUARN_TRY(const content::ContentInstallResult result,
            install_modrinth_project(*inv.app, inv.state<content::ContentState>(), request.project_id,
                                     request.instance_id, request.version, request.loader));
  return json::to_value(result);
}

// Bundles the states for the commands that change or create an instance as well as its content.
// The braces fill the members by position, so this order must follow the declaration of
// ManagedStates.
content::ManagedStates states_of(const Invocation& inv) {
  return {inv.state<instances::InstanceState>(), inv.state<install::InstallState>(),
          inv.state<content::ContentState>()};
}

Result<Json> cmd_install_mod_with_loader_upgrade(const Invocation& inv) {
  QUARN_TRY(const std::string instance_id, inv.arg<std::string>("instanceId"));
  QUARN_TRY(const std::string project_id, inv.arg<std::string>("projectId"));
  // Decoded straight to a Loader, unlike the text in InstallContentRequest. Whether it is a loader
  // that takes mods is tested later, in install_mod_with_loader_upgrade.
  QUARN_TRY(const instances::Loader target, framework::record_arg<instances::Loader>(inv, "targetLoader"));
  QUARN_TRY(const std::optional<std::string> java_path, inv.opt_arg<std::string>("javaPath"));
  QUARN_TRY(
      const content::ContentInstallResult result,
      install_mod_with_loader_upgrade(*inv.app, states_of(inv), instance_id, project_id, target, java_path));
  return json::to_value(result);
}

// Takes no instance id, because the instance does not exist yet; the answer is therefore an
// InstanceInstallResult and not the ContentInstallResult of the other mod commands.
Result<Json> cmd_create_compatible_instance_and_install_mod(const Invocation& inv) {
  QUARN_TRY(const std::string project_id, inv.arg<std::string>("projectId"));
  QUARN_TRY(const std::string mc_version, inv.arg<std::string>("mcVersion"));
  QUARN_TRY(const instances::Loader loader, framework::record_arg<instances::Loader>(inv, "loader"));
  QUARN_TRY(const std::optional<std::string> java_path, inv.opt_arg<std::string>("javaPath"));
  QUARN_TRY(const instances::InstanceInstallResult result,
            create_compatible_instance_and_install_mod(*inv.app, states_of(inv), project_id, mc_version,
                                                       loader, java_path));
  return json::to_value(result);
}

Result<Json> cmd_install_modrinth_modpack(const Invocation& inv) {
  QUARN_TRY(const std::string project_id, inv.arg<std::string>("projectId"));
  // An absent version id stays empty and is handed on as such; no default is filled in here.
  QUARN_TRY(const std::optional<std::string> version_id, inv.opt_arg<std::string>("versionId"));
  QUARN_TRY(const std::optional<std::string> java_path, inv.opt_arg<std::string>("javaPath"));
  QUARN_TRY(const instances::InstanceInstallResult result,
            install_modrinth_modpack(*inv.app, states_of(inv), project_id, version_id, java_path));
  return json::to_value(result);
}

Result<Json> cmd_import_local_mrpack(const Invocation& inv) {
  QUARN_TRY(const std::string path, inv.arg<std::string>("mrpackPath"));
  QUARN_TRY(const std::optional<std::string> java_path, inv.opt_arg<std::string>("javaPath"));
  QUARN_TRY(const instances::InstanceInstallResult result,
            import_local_mrpack(*inv.app, states_of(inv), path, java_path));
  return json::to_value(result);
}

}  // namespace

// The names are the page's contract and must match its calls letter for letter. The refusal text
// in walk_project also quotes install_modrinth_modpack, so a rename has to reach that text too.
void register_commands(framework::CommandBinder& binder) {
  binder.bind("search_modrinth", &cmd_search_modrinth);
  binder.bind("list_modrinth_versions", &cmd_list_modrinth_versions);
  binder.bind("inspect_modrinth_project", &cmd_inspect_modrinth_project);
  binder.bind("install_modrinth_content", &cmd_install_modrinth_content);
  binder.bind("install_mod_with_loader_upgrade", &cmd_install_mod_with_loader_upgrade);
  binder.bind("create_compatible_instance_and_install_mod", &cmd_create_compatible_instance_and_install_mod);
  binder.bind("install_modrinth_modpack", &cmd_install_modrinth_modpack);
  binder.bind("import_local_mrpack", &cmd_import_local_mrpack);
}

}  // namespace quarn::modrinth
