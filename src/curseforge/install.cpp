/*
 * Plans the files a CurseForge project needs inside an instance and hands that plan to the shared
 * content installer. The public functions check the instance id or the loader first, then meet in
 * install_into_checked, whose plan calls walk_project once the installer supplies an HTTP client
 * and an `add` callback. The walk resolves projects to files through the API and reports each one
 * through `add`. The two functions that prepare an instance pass a callable instead, so that the
 * mod is planned against the instance as it stands after that preparation.
 */
#include "curseforge/install.h"

#include <filesystem>
#include <unordered_set>
#include <vector>

#include "base/percent.h"
#include "content/content_install.h"
#include "content/content_kind.h"
#include "content/install_guard.h"
#include "curseforge/api.h"
#include "curseforge/api_key.h"
#include "instances/paths.h"
#include "security/http_client.h"
#include "security/safe_path.h"

namespace quarn::curseforge {

namespace {

using content::ContentKind;

// Shown as the place for a manual download when the project gives no website of its own.
constexpr const char* kCurseForgeMinecraftPage = "https://www.curseforge.com/minecraft";

// A missing class is read as 6, which is not listed and so falls to the default, Mod, like any
// other unlisted number. For example, nothing gives Mod and 17 gives World, while 4471 is an error
// that points to the modpack command.
Result<ContentKind> kind_of_class(std::optional<std::uint32_t> class_id) {
  switch (class_id.value_or(6)) {
    case 12:
      return ContentKind::ResourcePack;
    case 17:
      return ContentKind::World;
    case 4471:
      return fail("Usa install_curseforge_modpack para instalar modpacks automáticamente.");
    case 6552:
      return ContentKind::ShaderPack;
    case 6945:
      return ContentKind::DataPack;
    default:
      return ContentKind::Mod;
  }
}

// The file name as a single plain name inside the content folder.
Result<std::string> content_file_name(const std::string& file_name) {
  QUARN_CHECK(security::safe_relative_path(file_name));
  // The name is joined to the content folder as `folder/name`, so it must not add a level of its
  // own: `a/b.jar` is refused here even if the path check accepts it.
  if (file_name.find('/') != std::string::npos)
    return fail("Nombre de archivo de CurseForge no permitido: " + file_name);
  return file_name;
}

// Project 123 with version 1.20.1 and loader type 4 ends in
// `/mods/123/files?gameVersion=1.20.1&pageSize=10&modLoaderType=4`. Without a loader type that
// last pair is left out, and the list is not narrowed by loader. The values are form-encoded, so
// an `&` inside a version cannot start another parameter.
std::string files_url(std::uint64_t project_id, const std::string& game_version,
                      std::optional<std::uint32_t> loader_type) {
  std::vector<std::pair<std::string, std::string>> pairs = {{"gameVersion", game_version},
                                                            {"pageSize", "10"}};
  if (loader_type) pairs.emplace_back("modLoaderType", std::to_string(*loader_type));
  return std::string(CURSEFORGE_API_BASE) + "/mods/" + std::to_string(project_id) + "/files?" +
         form_urlencode(pairs);
}

// The project's file for the instance, then for a mod the file of each required dependency (last
// listed first); a project reached twice is installed once. `loader` is nothing for a text that
// names none of ours (no mod fits then); `shown_loader` is the loader as the texts name it.
Result<void> walk_project(const security::HttpClient& client, std::uint64_t project_id,
                          const std::string& game_version, std::optional<instances::Loader> loader,
                          const std::string& shown_loader, const content::AddPlannedFile& add) {
  QUARN_TRY(const std::string key, resolve_curseforge_api_key());
  QUARN_TRY(const CfMod root,
            fetch_cf_project(client, key,
                             std::string(CURSEFORGE_API_BASE) + "/mods/" + std::to_string(project_id)));
  // The root's class decides the folder and the loader filter for the whole walk; the classes of
  // its dependencies are not looked up.
  QUARN_TRY(const ContentKind kind, kind_of_class(root.class_id));
  std::optional<std::uint32_t> loader_type;
  if (kind == ContentKind::Mod) {
    if (loader) loader_type = cf_mod_loader_type(*loader);
    // A mod without a loader type stops here, before any file list is requested. Other kinds go on
    // with the type empty.
    if (!loader_type)
      return fail("Esta instancia es Vanilla y necesita Fabric, Forge, NeoForge o Quilt para instalar mods.");
  }
  const std::string folder(content::content_folder(kind));
  const std::string website = root.links && root.links->website_url ? *root.links->website_url
                                                                    : std::string(kCurseForgeMinecraftPage);

  // A stack gives the depth-first order. If the root needs B and C, the stack is [B, C] and C is
  // taken first; if C needs B too, it becomes [B, B]. The first B is planned and the second is
  // skipped by the `visited` check, which also ends dependency cycles.
  std::vector<std::uint64_t> stack = {project_id};
  std::unordered_set<std::uint64_t> visited;
  while (!stack.empty()) {
    const std::uint64_t current = stack.back();
    stack.pop_back();
    if (!visited.insert(current).second) continue;
    // The root counts too, and the check follows the insertion: the 80th project still passes and
    // the 81st fails.
    if (visited.size() > kMaxInstallProjects) return fail("Demasiadas dependencias de CurseForge.");

    QUARN_TRY(const std::vector<CfFile> files,
              fetch_cf_file_list(client, key, files_url(current, game_version, loader_type)));
    if (files.empty())
      return fail("No existe una versión en CurseForge compatible con Minecraft " + game_version + " (" +
                  shown_loader + ").");
    // The first file in the API's order is the one used. If it has no download address the walk
    // fails; the rest of the page is not tried.
    const CfFile& file = files.front();
    if (!file.download_url)
      return fail(
          "El autor de «" + root.name +
          "» desactivó las descargas de terceros en CurseForge. Descárgalo manualmente en: " + website);
    QUARN_TRY(const std::string name, content_file_name(file.file_name));
    QUARN_TRY(const std::string sha1, required_cf_sha1(file));
    // The target is relative to the instance folder. Files are handed over as they are found, so a
    // later dependency can still fail after earlier ones were added; the error then goes back to
    // the installer running the walk.
    QUARN_CHECK(add({folder + "/" + name, cf_cdn_file_fetch(file, sha1)}));

    if (kind != ContentKind::Mod) continue;
    // Other relation types are ignored. Leaving out visited projects merely saves pushes, since
    // the check after the pop is what prevents a second installation.
    for (const CfDependency& dependency : file.dependencies)
      if (dependency.relation_type == kRequiredDependency && !visited.contains(dependency.mod_id))
        stack.push_back(dependency.mod_id);
  }
  return {};
}

// The installation into an instance whose id was checked and whose folder was located.
Result<content::ContentInstallResult> install_into_checked(
    framework::AppHandle& app, content::ContentState& state, std::uint64_t project_id,
    const instances::InstanceId& id, const std::filesystem::path& folder, const std::string& game_version,
    std::optional<instances::Loader> loader, const std::string& shown_loader) {
  const content::ContentPlan plan{
      // A file of the same name is replaced; every file of the run counts, whether it had to move
      // or was in place already.
      .rules = {.busy = content::kCurseForgeInstallBusy,
                .answer = "Instalado desde CurseForge ({} archivos verificados).",
                .counted = content::CountedFiles::Staged,
                .existing = content::ExistingTarget::Replace},
      .walk =
          [&](const security::HttpClient& client, const content::AddPlannedFile& add) {
            // The lambda borrows this function's parameters by reference. That holds because
            // run_content_install is called below, while they are still alive; a plan kept for
            // later would need copies.
            return walk_project(client, project_id, game_version, loader, shown_loader, add);
          },
  };
  return content::run_content_install(app, state, id, folder, plan);
}

// The mod installation once the instance is ready for it.
content::InstallModInto install_into(framework::AppHandle& app, content::ContentState& state,
                                     std::uint64_t project_id) {
  // The callable outlives this function, so the project id is copied, while `app` and `state` are
  // borrowed and must live until it has been called.
  return [&app, &state, project_id](const instances::InstanceId& id, const std::filesystem::path& folder,
                                    const instances::Instance& instance) {
    // Version and loader are read from the instance given at the time of the call, so a loader
    // that was just switched is the one used to choose files.
    return install_into_checked(app, state, project_id, id, folder, instance.version, instance.loader,
                                std::string(instances::loader_name(instance.loader)));
  };
}

}  // namespace

Result<content::ContentInstallResult> install_cf_project_into_instance(
    framework::AppHandle& app, content::ContentState& state, std::uint64_t project_id,
    const std::string& instance_id, const std::string& game_version, const std::string& loader) {
  QUARN_TRY(const instances::InstanceId id, instances::InstanceId::check(instance_id));
  QUARN_TRY(const std::filesystem::path folder, instances::instance_dir(app, id));
  // An unknown loader name becomes nothing, which stops mods but not other kinds. The caller's own
  // text travels along for the error messages.
  return install_into_checked(app, state, project_id, id, folder, game_version,
                              instances::loader_from_name(loader), loader);
}

Result<content::ContentInstallResult> install_cf_mod_with_loader_upgrade(
    framework::AppHandle& app, const content::ManagedStates& states, const std::string& instance_id,
    std::uint64_t project_id, instances::Loader target_loader, const std::optional<std::string>& java_path) {
  // Refused before the instance is looked up, since a mod could not be installed after a switch to
  // Vanilla.
  if (target_loader == instances::Loader::Vanilla) return fail("Selecciona un cargador de mods compatible.");
  QUARN_TRY(const instances::InstanceId id, instances::InstanceId::check(instance_id));
  QUARN_TRY(const std::filesystem::path folder, instances::instance_dir(app, id));
  return content::switch_loader_and_install_mod(app, states, id, folder, target_loader, java_path,
                                                install_into(app, states.content, project_id));
}

Result<instances::InstanceInstallResult> create_compatible_instance_and_install_cf_mod(
    framework::AppHandle& app, const content::ManagedStates& states, std::uint64_t project_id,
    const std::string& mc_version, instances::Loader loader, const std::optional<std::string>& java_path) {
  // Checked before any work starts, so a loader that cannot run mods does not leave a new instance
  // behind.
  if (loader == instances::Loader::Vanilla) return fail(content::kModsNeedLoader);
  return content::create_instance_and_install_mod(app, states, mc_version, loader, java_path,
                                                  install_into(app, states.content, project_id));
}

}  // namespace quarn::curseforge
