#include "curseforge/install.h"

#include <filesystem>
#include <unordered_set>
#include <vector>

#include "base/percent.h"
#include "content/loader_names.h"
#include "content/staging.h"
#include "curseforge/api.h"
#include "curseforge/api_key.h"
#include "install/install_run.h"
#include "instances/create.h"
#include "instances/edit.h"
#include "instances/paths.h"
#include "instances/store.h"
#include "security/http_client.h"
#include "security/safe_path.h"

namespace quarn::curseforge {

namespace {

namespace fs = std::filesystem;
using content::ContentKind;

constexpr const char* kCurseForgeMinecraftPage = "https://www.curseforge.com/minecraft";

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
  if (file_name.find('/') != std::string::npos)
    return fail("Nombre de archivo de CurseForge no permitido: " + file_name);
  return file_name;
}

std::string files_url(std::uint64_t project_id, const std::string& game_version,
                      std::optional<std::uint32_t> loader_type) {
  std::vector<std::pair<std::string, std::string>> pairs = {{"gameVersion", game_version},
                                                            {"pageSize", "10"}};
  if (loader_type) pairs.emplace_back("modLoaderType", std::to_string(*loader_type));
  return std::string(CURSEFORGE_API_BASE) + "/mods/" + std::to_string(project_id) + "/files?" +
         form_urlencode(pairs);
}

}  // namespace

Result<content::ContentInstallResult> install_cf_project_into_instance(
    framework::AppHandle& app, content::ContentState& state, std::uint64_t project_id,
    const std::string& instance_id, const std::string& game_version, const std::string& loader) {
  QUARN_TRY(const std::string id, instances::validate_instance_id(instance_id));
  QUARN_TRY(const content::ContentInstallGuard guard,
            content::ContentInstallGuard::begin(state, id, content::kCurseForgeInstallBusy));
  QUARN_TRY(const fs::path instance_folder, instances::instance_dir(app, id));
  QUARN_CHECK(content::require_instance_record(instance_folder));
  QUARN_TRY(const std::string key, resolve_curseforge_api_key());
  QUARN_TRY(const auto client, security::build_http_client(kInstallTimeoutSeconds, app.network_overrides()));

  QUARN_TRY(const CfMod root,
            fetch_cf_project(*client, key,
                             std::string(CURSEFORGE_API_BASE) + "/mods/" + std::to_string(project_id)));
  QUARN_TRY(const ContentKind kind, kind_of_class(root.class_id));
  std::optional<std::uint32_t> loader_type;
  if (kind == ContentKind::Mod) {
    loader_type = cf_mod_loader_type(loader);
    if (!loader_type)
      return fail("Esta instancia es Vanilla y necesita Fabric, Forge, NeoForge o Quilt para instalar mods.");
  }
  const std::string folder(content::content_folder(kind));
  const std::string website = root.links && root.links->website_url ? *root.links->website_url
                                                                    : std::string(kCurseForgeMinecraftPage);

  // Every file is verified and staged first; the instance changes only in the finish.
  QUARN_TRY(content::ContentStaging staging, content::ContentStaging::create(app.data_dir()));
  std::vector<std::uint64_t> stack = {project_id};
  std::unordered_set<std::uint64_t> visited;
  while (!stack.empty()) {
    const std::uint64_t current = stack.back();
    stack.pop_back();
    if (!visited.insert(current).second) continue;
    if (visited.size() > kMaxInstallProjects) return fail("Demasiadas dependencias de CurseForge.");

    QUARN_TRY(const std::vector<CfFile> files,
              fetch_cf_file_list(*client, key, files_url(current, game_version, loader_type)));
    if (files.empty())
      return fail("No existe una versión en CurseForge compatible con Minecraft " + game_version + " (" +
                  loader + ").");
    const CfFile& file = files.front();
    if (!file.download_url)
      return fail(
          "El autor de «" + root.name +
          "» desactivó las descargas de terceros en CurseForge. Descárgalo manualmente en: " + website);
    QUARN_TRY(const std::string name, content_file_name(file.file_name));
    QUARN_TRY(const std::string sha1, required_cf_sha1(file));
    QUARN_CHECK(staging.stage_fetched(folder + "/" + name, *client, cf_cdn_file_fetch(file, sha1)));

    if (kind != ContentKind::Mod) continue;
    for (const CfDependency& dependency : file.dependencies)
      if (dependency.relation_type == kRequiredDependency && !visited.contains(dependency.mod_id))
        stack.push_back(dependency.mod_id);
  }
  // A file of the same name is replaced; every file of the run counts, whether it had to move or
  // was in place already.
  QUARN_CHECK(
      content::finish_content_install(staging, instance_folder, {}, content::ExistingTarget::Replace));
  const std::uint64_t written = staging.files().size();
  return content::ContentInstallResult{
      "Instalado desde CurseForge (" + std::to_string(written) + " archivos verificados).", written};
}

Result<content::ContentInstallResult> install_cf_mod_with_loader_upgrade(
    framework::AppHandle& app, instances::InstanceState& instances, install::InstallState& install,
    content::ContentState& content, const std::string& instance_id, std::uint64_t project_id,
    instances::Loader target_loader, const std::optional<std::string>& java_path) {
  if (target_loader == instances::Loader::Vanilla) return fail("Selecciona un cargador de mods compatible.");
  QUARN_TRY(const std::string id, instances::validate_instance_id(instance_id));
  QUARN_TRY(const instances::Instance changed,
            instances::set_instance_loader(app, instances, id, target_loader, std::nullopt));
  instances::emit_instances_changed(app);
  const std::string loader_name(instances::loader_name(changed.loader));
  QUARN_CHECK(install::install_instance_and_mark(app, instances, install, changed.id, changed.version,
                                                 loader_name, std::nullopt, java_path));
  instances::emit_instances_changed(app);
  return install_cf_project_into_instance(app, content, project_id, changed.id, changed.version, loader_name);
}

Result<instances::InstanceInstallResult> create_compatible_instance_and_install_cf_mod(
    framework::AppHandle& app, instances::InstanceState& instances, install::InstallState& install,
    content::ContentState& content, std::uint64_t project_id, const std::string& mc_version,
    instances::Loader loader, const std::optional<std::string>& java_path) {
  if (loader == instances::Loader::Vanilla)
    return fail("Los mods requieren Fabric, Forge, NeoForge o Quilt.");
  const std::string loader_name(instances::loader_name(loader));
  instances::CreateInstancePayload payload;
  payload.name = loader_name + " " + mc_version;
  payload.icon = std::string(content::loader_icon(loader));
  payload.version = mc_version;
  payload.loader = loader;
  QUARN_TRY(const instances::Instance created, instances::create_instance_on_disk(app, instances, payload));
  instances::emit_instances_changed(app);
  QUARN_CHECK(install::install_instance_and_mark(app, instances, install, created.id, created.version,
                                                 loader_name, std::nullopt, java_path));
  QUARN_TRY(
      const content::ContentInstallResult mod,
      install_cf_project_into_instance(app, content, project_id, created.id, created.version, loader_name));
  QUARN_TRY(const fs::path folder, instances::instance_dir(app, created.id));
  QUARN_TRY(instances::Instance reloaded, instances::load_instance(folder));
  instances::emit_instances_changed(app);
  std::string message = "Instancia «" + reloaded.name + "» creada e instalada. " + mod.message;
  return instances::InstanceInstallResult{std::move(reloaded), mod.files_installed, std::move(message)};
}

}  // namespace quarn::curseforge
