/*
 * Resolves a Modrinth project to the files an instance needs and hands them to the content
 * installer as a plan. The public functions check their arguments first; every route then ends in
 * install_checked_project, whose walk fetches the project, picks a fitting version and passes each
 * file to the installer's add callback. A mod brings its required dependencies along, while a pack
 * is a single file. Where a loader or an instance must come first, install_into supplies the
 * callback that the content module runs with the instance's id, folder and record.
 */
#include "modrinth/install.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "content/content_install.h"
#include "content/content_kind.h"
#include "content/install_guard.h"
#include "content/loader_names.h"
#include "instances/instance.h"
#include "instances/paths.h"
#include "modrinth/api.h"

namespace quarn::modrinth {

namespace {

// What a project type means for an installation: the kind decides the folder, the extension is the
// one asked for when a version's file is picked. The view points at string literals, so it stays
// valid.
struct ContentTarget {
  content::ContentKind kind;
  std::string_view extension;
};

// The match is exact. A type outside these four, a modpack among them, gives nullopt, which
// walk_project turns into a refusal.
std::optional<ContentTarget> target_of(std::string_view project_type) {
  if (project_type == "mod") return ContentTarget{content::ContentKind::Mod, ".jar"};
  if (project_type == "resourcepack") return ContentTarget{content::ContentKind::ResourcePack, ".zip"};
  if (project_type == "shader") return ContentTarget{content::ContentKind::ShaderPack, ".zip"};
  if (project_type == "datapack") return ContentTarget{content::ContentKind::DataPack, ".zip"};
  return std::nullopt;
}

std::string relative_target(content::ContentKind kind, const std::string& filename) {
  return std::string(content::content_folder(kind)) + "/" + filename;
}

// The game version is compared as whole text: a version listing only "1.20.1" does not fit an
// instance on "1.20". A loader name that loader_from_name does not know yields an empty optional,
// which equals no loader and so is passed over.
bool fits_instance(const ModrinthVersion& v, std::string_view game_version, instances::Loader loader) {
  const bool has_version =
      std::find(v.game_versions.begin(), v.game_versions.end(), game_version) != v.game_versions.end();
  const bool has_loader = std::any_of(v.loaders.begin(), v.loaders.end(), [&](const std::string& l) {
    return instances::loader_from_name(l) == loader;
  });
  return has_version && has_loader;
}

// Walks the required dependencies depth first from the root version and hands on one jar per
// project. A project met again with the same version is skipped; with another version the
// installation cannot satisfy both.
Result<void> walk_mod_with_dependencies(const security::HttpClient& client, ModrinthVersion root,
                                        std::string_view game_version, instances::Loader loader,
                                        std::size_t max_projects, const content::AddPlannedFile& add) {
  // An explicit stack instead of recursion, so a long dependency chain does not deepen the call
  // stack. The last pushed goes first: of two dependencies listed A, B, B and all it requires are
  // walked before A.
  std::vector<ModrinthVersion> stack;
  stack.push_back(std::move(root));
  std::map<std::string, std::string> resolved;  // project id → version id
  while (!stack.empty()) {
    ModrinthVersion v = std::move(stack.back());
    stack.pop_back();
    QUARN_CHECK(validate_modrinth_id(v.id));
    QUARN_CHECK(validate_modrinth_id(v.project_id));
    // This test also ends cycles: if A requires B and B requires the same version of A, the second
    // A is found here and dropped. It stands before the limit so that a repeat does not count as
    // another project.
    if (auto known = resolved.find(v.project_id); known != resolved.end()) {
      if (known->second == v.id) continue;
      return fail("Conflicto de dependencias con versiones incompatibles.");
    }
    // The root counts too. With a limit of 150, the 150th project passes because 149 are recorded,
    // and the 151st is refused.
    if (resolved.size() >= max_projects) return fail("Demasiadas dependencias recursivas.");
    // Needed above all for dependencies named by version id, which are fetched as they are,
    // without regard to the instance's game version or loader.
    if (!fits_instance(v, game_version, loader))
      return fail("Una dependencia obligatoria no es compatible con esta instancia.");
    resolved.emplace(v.project_id, v.id);

    for (const auto& dep : v.dependencies) {
      if (dep.dependency_type != "required") continue;
      // A version id wins over a project id, since it names the exact version; with a project id
      // alone, one is picked for this instance. Either way the request is made now, before the top
      // of the loop can tell whether the project is already resolved.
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
        // Failing the whole walk keeps a mod from being installed without something it requires.
        return fail("Dependencia obligatoria sin identificador.");
      }
    }

    // The file is handed on before the stacked dependencies are looked at, so the root's jar comes
    // first and a later dependency can still fail the walk after files were added.
    QUARN_TRY(ModrinthFileFetch file, modrinth_file_fetch(v, ".jar"));
    QUARN_CHECK(add({relative_target(content::ContentKind::Mod, file.filename), std::move(file.fetch)}));
  }
  return {};
}

// The project's files: its version that fits the instance, and for a mod every required
// dependency.
Result<void> walk_project(const security::HttpClient& client, const std::string& project_id,
                          std::string_view game_version, instances::Loader loader, std::size_t max_projects,
                          const content::AddPlannedFile& add) {
  // The id goes into the URL as it is, so callers must have passed it through
  // validate_modrinth_id.
  QUARN_TRY(const ModrinthProject project,
            fetch_modrinth_project(client, std::string(MODRINTH_API_BASE) + "/project/" + project_id));
  const auto target = target_of(project.project_type);
  if (!target) return fail("Usa install_modrinth_modpack para instalar modpacks automáticamente.");
  const bool is_mod = target->kind == content::ContentKind::Mod;
  QUARN_TRY(ModrinthVersion root, pick_modrinth_version(client, project_id, game_version, loader, is_mod));
  if (is_mod)
    return walk_mod_with_dependencies(client, std::move(root), game_version, loader, max_projects, add);
  QUARN_TRY(ModrinthFileFetch file, modrinth_file_fetch(root, target->extension));
  return add({relative_target(target->kind, file.filename), std::move(file.fetch)});
}

// The installation into an instance whose id, project id and game version were checked and whose
// folder was located.
Result<content::ContentInstallResult> install_checked_project(
    framework::AppHandle& app, content::ContentState& state, const std::string& project,
    const instances::InstanceId& instance_id, const std::filesystem::path& folder, const std::string& version,
    instances::Loader loader, const ModrinthInstallOptions& options) {
  // The walk captures the parameters by reference, so the plan must not outlive this call. The {}
  // in the answer marks the place of the count of new files.
  content::ContentPlan plan{
      .rules = {.busy = content::kModrinthInstallBusy,
                .answer = "Contenido instalado y verificado ({} archivos nuevos).",
                .limits = options.limits,
                .rename = options.rename},
      .walk =
          [&](const security::HttpClient& client, const content::AddPlannedFile& add) {
            return walk_project(client, project, version, loader, options.max_resolved_projects, add);
          },
  };
  return content::run_content_install(app, state, instance_id, folder, plan);
}

// The mod installation once the instance is ready for it.
content::InstallModInto install_into(framework::AppHandle& app, content::ContentState& state,
                                     const std::string& project_id) {
  // The project id is captured by value because the callback outlives this function; app and state
  // are captured by reference and must still exist when it runs.
  return [&app, &state, project_id](
             const instances::InstanceId& id, const std::filesystem::path& folder,
             const instances::Instance& instance) -> Result<content::ContentInstallResult> {
    // Here the version and loader come from the instance record handed to the callback, not from
    // the page, so the version is checked again before it is used.
    QUARN_CHECK(validate_minecraft_version(instance.version));
    return install_checked_project(app, state, project_id, id, folder, instance.version, instance.loader, {});
  };
}

}  // namespace

// Installs for the game version and loader the caller names, without comparing them with the
// instance's record. All arguments are checked before the folder is located and the plan runs.
Result<content::ContentInstallResult> install_modrinth_project(
    framework::AppHandle& app, content::ContentState& state, std::string_view project_id,
    std::string_view instance_id, std::string_view game_version, std::string_view loader,
    const ModrinthInstallOptions& options) {
  QUARN_TRY(const instances::InstanceId id, instances::InstanceId::check(instance_id));
  QUARN_TRY(const std::string project, validate_modrinth_id(project_id));
  QUARN_CHECK(validate_minecraft_version(game_version));
  const std::optional<instances::Loader> known = instances::loader_from_name(loader);
  if (!known) return fail("Cargador de instancia inválido.");
  QUARN_TRY(const std::filesystem::path folder, instances::instance_dir(app, id));
  return install_checked_project(app, state, project, id, folder, std::string(game_version), *known, options);
}

Result<content::ContentInstallResult> install_mod_with_loader_upgrade(
    framework::AppHandle& app, const content::ManagedStates& states, std::string_view instance_id,
    std::string_view project_id, instances::Loader target_loader,
    const std::optional<std::string>& java_path) {
  // Tested first, so that a loader that cannot carry mods is refused before the instance is
  // touched.
  if (!content::is_mod_loader(target_loader))
    return fail("Selecciona un cargador de mods válido (Fabric, Forge, NeoForge o Quilt).");
  QUARN_TRY(const instances::InstanceId id, instances::InstanceId::check(instance_id));
  QUARN_TRY(const std::string project, validate_modrinth_id(project_id));
  QUARN_TRY(const std::filesystem::path folder, instances::instance_dir(app, id));
  return content::switch_loader_and_install_mod(app, states, id, folder, target_loader, java_path,
                                                install_into(app, states.content, project));
}

// No folder is located here, unlike in the two functions above: the new instance's id and folder
// reach install_into's callback as arguments.
Result<instances::InstanceInstallResult> create_compatible_instance_and_install_mod(
    framework::AppHandle& app, const content::ManagedStates& states, std::string_view project_id,
    std::string_view mc_version, instances::Loader loader, const std::optional<std::string>& java_path) {
  if (!content::is_mod_loader(loader)) return fail(content::kModsNeedLoader);
  QUARN_TRY(const std::string project, validate_modrinth_id(project_id));
  QUARN_CHECK(validate_minecraft_version(mc_version));
  return content::create_instance_and_install_mod(app, states, mc_version, loader, java_path,
                                                  install_into(app, states.content, project));
}

}  // namespace quarn::modrinth
