/*
 * Installs one Modrinth project into an instance that already exists. The public entry point
 * checks its arguments, marks the instance busy and hands over to run_installation, which looks up
 * the project, chooses a version and fills a staging folder. The project's type decides the folder
 * and file extension; a mod also brings in its required dependencies, while other kinds stage a
 * single file. The instance's content is touched only by the finishing call at the end, so an
 * error before it leaves that content as it was.
 */
#include "content/modrinth_install.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "base/ascii.h"
#include "content/modrinth_api.h"
#include "instances/paths.h"

namespace quarn::content {

namespace fs = std::filesystem;

namespace {

struct ContentTarget {
  ContentKind kind;
  std::string_view extension;
};

// The match is exact and case-sensitive. Any other type, such as "modpack", gives nullopt, which
// run_installation turns into an error.
std::optional<ContentTarget> target_of(std::string_view project_type) {
  if (project_type == "mod") return ContentTarget{ContentKind::Mod, ".jar"};
  if (project_type == "resourcepack") return ContentTarget{ContentKind::ResourcePack, ".zip"};
  if (project_type == "shader") return ContentTarget{ContentKind::ShaderPack, ".zip"};
  if (project_type == "datapack") return ContentTarget{ContentKind::DataPack, ".zip"};
  return std::nullopt;
}

std::string relative_target(ContentKind kind, const std::string& filename) {
  return std::string(content_folder(kind)) + "/" + filename;
}

// The game version must be listed exactly: a version listing only "1.20.1" does not fit an
// instance on "1.20". The loader may differ in letter case.
bool fits_instance(const ModrinthVersion& v, std::string_view game_version, std::string_view loader) {
  const bool has_version =
      std::find(v.game_versions.begin(), v.game_versions.end(), game_version) != v.game_versions.end();
  const bool has_loader = std::any_of(v.loaders.begin(), v.loaders.end(), [&](const std::string& l) {
    return equal_ignoring_ascii_case(l, loader);
  });
  return has_version && has_loader;
}

// Walks the required dependencies depth first from the root version and stages one jar per
// project. A project met again with the same version is skipped; with another version the
// installation cannot satisfy both.
Result<void> stage_mod_with_dependencies(const security::HttpClient& client, ModrinthVersion root,
                                         std::string_view game_version, std::string_view loader,
                                         std::size_t max_projects, ContentStaging& staging) {
  std::vector<ModrinthVersion> stack;
  stack.push_back(std::move(root));
  // Holds the projects accepted so far. Its size is what the project limit is measured against,
  // and the version id tells a harmless repeat from a conflict.
  std::map<std::string, std::string> resolved;  // project id → version id
  while (!stack.empty()) {
    ModrinthVersion v = std::move(stack.back());
    stack.pop_back();
    QUARN_CHECK(validate_modrinth_id(v.id));
    QUARN_CHECK(validate_modrinth_id(v.project_id));
    // This comes before the limit, so a repeat is still skipped when the map is full. It also ends
    // cycles: if A requires B and B requires the same version of A, the second A stops here.
    if (auto known = resolved.find(v.project_id); known != resolved.end()) {
      if (known->second == v.id) continue;
      return fail("Conflicto de dependencias con versiones incompatibles.");
    }
    // With a limit of 150, the 150th project passes because the map holds 149, and the 151st
    // fails.
    if (resolved.size() >= max_projects) return fail("Demasiadas dependencias recursivas.");
    // A dependency named by version id is fetched without regard to the instance, so its game
    // version and loader have to be checked here.
    if (!fits_instance(v, game_version, loader))
      return fail("Una dependencia obligatoria no es compatible con esta instancia.");
    resolved.emplace(v.project_id, v.id);

    for (const auto& dep : v.dependencies) {
      // Optional and other kinds of dependency are neither fetched nor checked.
      if (dep.dependency_type != "required") continue;
      // An exact version id wins over a project id when both are given; with only a project id, a
      // version is picked for this instance.
      if (dep.version_id) {
        QUARN_TRY(const std::string id, validate_modrinth_id(*dep.version_id));
        QUARN_TRY(ModrinthVersion next,
                  fetch_modrinth_version(client, std::string(MODRINTH_API_BASE) + "/version/" + id));
        stack.push_back(std::move(next));
      } else if (dep.project_id) {
        QUARN_TRY(const std::string id, validate_modrinth_id(*dep.project_id));
        QUARN_TRY(ModrinthVersion next, pick_modrinth_version(client, id, game_version, loader, true));
        stack.push_back(std::move(next));
      } else {
        return fail("Dependencia obligatoria sin identificador.");
      }
    }

    // The version's own jar is staged after its dependencies were looked up but before they are
    // taken from the stack. A conflict found later can therefore follow finished downloads, which
    // are still only in staging.
    QUARN_TRY(const ModrinthFileFetch file, modrinth_file_fetch(v, ".jar"));
    QUARN_CHECK(staging.stage_fetched(relative_target(ContentKind::Mod, file.filename), client, file.fetch));
  }
  return {};
}

// Everything after the instance was marked busy; the staging folder goes when this returns or
// throws.
Result<std::uint64_t> run_installation(framework::AppHandle& app, const std::string& project_id,
                                       const std::string& instance_id, std::string_view game_version,
                                       const std::string& loader, const ModrinthInstallOptions& options) {
  // The instance is checked before the staging folder is made and before any request is sent.
  QUARN_TRY(const fs::path folder, instances::instance_dir(app, instance_id));
  QUARN_CHECK(require_instance_record(folder));
  QUARN_TRY(ContentStaging staging, ContentStaging::create(app.data_dir(), options.limits));
  QUARN_TRY(const auto client,
            security::build_http_client(kContentInstallTimeoutSeconds, app.network_overrides()));

  QUARN_TRY(const ModrinthProject project,
            fetch_modrinth_project(*client, std::string(MODRINTH_API_BASE) + "/project/" + project_id));
  const auto target = target_of(project.project_type);
  if (!target) return fail("Usa install_modrinth_modpack para instalar modpacks automáticamente.");
  const bool is_mod = target->kind == ContentKind::Mod;
  QUARN_TRY(ModrinthVersion root, pick_modrinth_version(*client, project_id, game_version, loader, is_mod));
  // Only mods go through the walk and its check of game version and loader; for other kinds the
  // picked version is used as it comes.
  if (is_mod) {
    QUARN_CHECK(stage_mod_with_dependencies(*client, std::move(root), game_version, loader,
                                            options.max_resolved_projects, staging));
  } else {
    QUARN_TRY(const ModrinthFileFetch file, modrinth_file_fetch(root, target->extension));
    QUARN_CHECK(staging.stage_fetched(relative_target(target->kind, file.filename), *client, file.fetch));
  }

  return finish_content_install(staging, folder, options.rename);
}

}  // namespace

Result<ContentInstallResult> install_modrinth_project(framework::AppHandle& app, ContentState& state,
                                                      std::string_view project_id,
                                                      std::string_view instance_id,
                                                      std::string_view game_version, std::string_view loader,
                                                      const ModrinthInstallOptions& options) {
  QUARN_TRY(const std::string id, instances::validate_instance_id(instance_id));
  QUARN_TRY(const std::string project, validate_modrinth_id(project_id));
  QUARN_CHECK(validate_minecraft_version(game_version));
  // Lowered once, so "Fabric" passes the list below and everything later receives "fabric".
  const std::string lower_loader = ascii_lowercase(loader);
  if (lower_loader != "vanilla" && lower_loader != "fabric" && lower_loader != "forge" &&
      lower_loader != "neoforge" && lower_loader != "quilt")
    return fail("Cargador de instancia inválido.");

  // The guard must outlive run_installation: the staging folder is removed when that call returns,
  // while the instance is still marked busy.
  QUARN_TRY(const ContentInstallGuard busy, ContentInstallGuard::begin(state, id, kModrinthInstallBusy));
  QUARN_TRY(const std::uint64_t moved,
            run_installation(app, project, id, game_version, lower_loader, options));
  return ContentInstallResult{
      "Contenido instalado y verificado (" + std::to_string(moved) + " archivos nuevos).", moved};
}

}  // namespace quarn::content
