/*
 * Connects the CurseForge commands of the application to the functions that manage the API key,
 * browse the catalogue and install content. A handler takes its typed arguments out of the
 * Invocation, passes them on with the app handle, its network overrides or the managed states, and
 * answers with JSON. The first argument or call that fails ends the handler, and its error becomes
 * the command's result. The handlers keep no data between calls: what they share is reached
 * through the Invocation. register_commands has to run before any of them can be reached by name.
 */
#include "curseforge/commands.h"

#include "base/text.h"
#include "content/content_state.h"
#include "curseforge/api_key.h"
#include "curseforge/browse.h"
#include "curseforge/install.h"
#include "curseforge/modpack_install.h"
#include "framework/record_arg.h"
#include "install/install_state.h"
#include "instances/instance_state.h"

namespace quarn::curseforge {

namespace {

using framework::Invocation;
using Json = nlohmann::ordered_json;

// Whether a key is at hand from any source; with `builtIn` true, whether this build carries a key
// of its own (the settings word the key field after it).
Result<Json> cmd_has_curseforge_api_key(const Invocation& inv) {
  // A missing argument reads as false, so a plain call asks about every source, while a value that
  // fails to decode is an error.
  QUARN_TRY(const std::optional<bool> built_in, inv.opt_arg<bool>("builtIn"));
  // A build key made of white space alone trims to nothing and counts as no key.
  if (built_in.value_or(false)) return Json(!trim_unicode(build_curseforge_key()).empty());
  // Any failure to resolve a key becomes false here and its error text is dropped, so the caller
  // gets an answer and not an error.
  return Json(resolve_curseforge_api_key().ok());
}

Result<Json> cmd_save_curseforge_api_key(const Invocation& inv) {
  QUARN_TRY(const std::string api_key, inv.arg<std::string>("apiKey"));
  // Success is the single way to reach the `true` below: a failed save comes back as an error,
  // never as false.
  QUARN_CHECK(save_curseforge_api_key(api_key));
  return Json(true);
}

Result<Json> cmd_delete_curseforge_api_key(const Invocation& /*inv*/) {
  QUARN_CHECK(delete_curseforge_api_key());
  return Json(true);
}

Result<Json> cmd_search_curseforge(const Invocation& inv) {
  // The whole query is decoded from one object, so a malformed one fails before the search is
  // called.
  QUARN_TRY(const content::ContentSearchQuery query,
            framework::record_arg<content::ContentSearchQuery>(inv, "query"));
  QUARN_TRY(const content::CatalogueSearchPage result,
            search_curseforge(query, inv.app->network_overrides()));
  return json::to_value(result);
}

Result<Json> cmd_inspect_curseforge_project(const Invocation& inv) {
  QUARN_TRY(const std::uint64_t project_id, inv.arg<std::uint64_t>("projectId"));
  QUARN_TRY(const content::ProjectCompatibility result,
            inspect_curseforge_project(project_id, inv.app->network_overrides()));
  return json::to_value(result);
}

Result<Json> cmd_list_curseforge_versions(const Invocation& inv) {
  QUARN_TRY(const std::uint64_t project_id, inv.arg<std::uint64_t>("projectId"));
  QUARN_TRY(const auto entries, list_curseforge_versions(project_id, inv.app->network_overrides()));
  return json::to_value(entries);
}

// The game version and loader come from the caller and not from the instance's record. The loader
// stays a text because the installer both matches it against the known names and shows it in its
// messages.
Result<Json> cmd_install_curseforge_content(const Invocation& inv) {
  QUARN_TRY(const std::uint64_t project_id, inv.arg<std::uint64_t>("projectId"));
  QUARN_TRY(const std::string instance_id, inv.arg<std::string>("instanceId"));
  QUARN_TRY(const std::string version, inv.arg<std::string>("version"));
  QUARN_TRY(const std::string loader, inv.arg<std::string>("loader"));
  QUARN_TRY(const content::ContentInstallResult result,
            install_cf_project_into_instance(*inv.app, inv.state<content::ContentState>(), project_id,
                                             instance_id, version, loader));
  return json::to_value(result);
}

// Gathers the three states for the installers that also touch instances. The values are matched to
// the members of ManagedStates by position, so their order here must follow that type.
content::ManagedStates states_of(const Invocation& inv) {
  return {inv.state<instances::InstanceState>(), inv.state<install::InstallState>(),
          inv.state<content::ContentState>()};
}

Result<Json> cmd_install_cf_mod_with_loader_upgrade(const Invocation& inv) {
  QUARN_TRY(const std::string instance_id, inv.arg<std::string>("instanceId"));
  QUARN_TRY(const std::uint64_t project_id, inv.arg<std::uint64_t>("projectId"));
  // Decoded to a Loader here, unlike the free text of the plain installation: a value that does
  // not decode fails before the instance is touched.
  QUARN_TRY(const instances::Loader target_loader,
            framework::record_arg<instances::Loader>(inv, "targetLoader"));
  QUARN_TRY(const std::optional<std::string> java_path, inv.opt_arg<std::string>("javaPath"));
  QUARN_TRY(const content::ContentInstallResult result,
            install_cf_mod_with_loader_upgrade(*inv.app, states_of(inv), instance_id, project_id,
                                               target_loader, java_path));
  return json::to_value(result);
}

Result<Json> cmd_create_compatible_instance_and_install_cf_mod(const Invocation& inv) {
  QUARN_TRY(const std::uint64_t project_id, inv.arg<std::uint64_t>("projectId"));
  QUARN_TRY(const std::string mc_version, inv.arg<std::string>("mcVersion"));
  QUARN_TRY(const instances::Loader loader, framework::record_arg<instances::Loader>(inv, "loader"));
  QUARN_TRY(const std::optional<std::string> java_path, inv.opt_arg<std::string>("javaPath"));
  QUARN_TRY(const instances::InstanceInstallResult result,
            create_compatible_instance_and_install_cf_mod(*inv.app, states_of(inv), project_id, mc_version,
                                                          loader, java_path));
  return json::to_value(result);
}

Result<Json> cmd_install_curseforge_modpack(const Invocation& inv) {
  QUARN_TRY(const std::uint64_t project_id, inv.arg<std::uint64_t>("projectId"));
  // Without a file id the installer picks a file itself: the first listed .zip that has a download
  // address.
  QUARN_TRY(const std::optional<std::uint64_t> file_id, inv.opt_arg<std::uint64_t>("fileId"));
  QUARN_TRY(const std::optional<std::string> java_path, inv.opt_arg<std::string>("javaPath"));
  QUARN_TRY(const instances::InstanceInstallResult result,
            install_curseforge_modpack(*inv.app, states_of(inv), project_id, file_id, java_path));
  return json::to_value(result);
}

}  // namespace

// The handlers are local to this source, so these bindings are the way to reach them. The quoted
// names are a contract with the callers: a changed name still compiles, but calls that use the old
// one no longer find their handler.
void register_commands(framework::CommandBinder& binder) {
  binder.bind("has_curseforge_api_key", &cmd_has_curseforge_api_key);
  binder.bind("save_curseforge_api_key", &cmd_save_curseforge_api_key);
  binder.bind("delete_curseforge_api_key", &cmd_delete_curseforge_api_key);
  binder.bind("search_curseforge", &cmd_search_curseforge);
  binder.bind("inspect_curseforge_project", &cmd_inspect_curseforge_project);
  binder.bind("list_curseforge_versions", &cmd_list_curseforge_versions);
  binder.bind("install_curseforge_content", &cmd_install_curseforge_content);
  binder.bind("install_cf_mod_with_loader_upgrade", &cmd_install_cf_mod_with_loader_upgrade);
  binder.bind("create_compatible_instance_and_install_cf_mod",
              &cmd_create_compatible_instance_and_install_cf_mod);
  binder.bind("install_curseforge_modpack", &cmd_install_curseforge_modpack);
}

}  // namespace quarn::curseforge
