#include "curseforge/modpack_install.h"

#include <filesystem>
#include <set>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/ascii.h"
#include "base/text.h"
#include "content/install_frame.h"
#include "content/loader_names.h"
#include "content/modpack_download.h"
#include "content/pack_paths.h"
#include "curseforge/api.h"
#include "curseforge/api_key.h"
#include "curseforge/hosts.h"
#include "install/install_run.h"
#include "instances/create.h"
#include "instances/edit.h"
#include "instances/icons.h"
#include "instances/paths.h"
#include "instances/store.h"
#include "instances/unfinished_pack.h"
#include "platform/atomic_file.h"
#include "security/fetch.h"
#include "security/remote.h"
#include "security/safe_path.h"

namespace quarn::curseforge {

namespace fs = std::filesystem;

namespace {

using instances::Instance;
constexpr std::uint64_t kModpackTimeoutSeconds = 120;

constexpr content::ModpackPhases kCurseForgeModpackPhases{
    .prepare = {"Resolviendo archivos de CurseForge ({} {})", 4, 0},
    .downloads = {"Descargando mods de CurseForge ({})", 6, 39},
    .overrides = {"Copiando overrides del modpack", 47, 0},
    .game = {"", 47, 53},
    .failed = "Error instalando modpack CurseForge",
    .thrown_download = "Fallo descargando modpack CurseForge: ",
};

constexpr security::FetchTexts kCfFileBatchTexts{
    .send = "Error enviando consulta a CurseForge: {cause}",
    .status = "CurseForge devolvió HTTP {cause}.",
    .declared_too_large = "Respuesta de CurseForge demasiado grande.",
    .too_large = "Respuesta de CurseForge demasiado grande.",
    .other = "Error leyendo lote de CurseForge: {cause}",
};

bool has_visible_text(std::string_view text) {
  return !trim_unicode(text).empty();
}

Result<CfFile> choose_pack_file(const security::HttpClient& client, const std::string& key,
                                std::uint64_t project_id, std::optional<std::uint64_t> file_id) {
  const std::string base = std::string(CURSEFORGE_API_BASE) + "/mods/" + std::to_string(project_id);
  if (file_id) {
    QUARN_TRY(CfResponse<CfFile> one,
              fetch_cf_record<CfResponse<CfFile>>(client, key, base + "/files/" + std::to_string(*file_id)));
    return std::move(one.data);
  }
  QUARN_TRY(const std::vector<CfFile> files, fetch_cf_file_list(client, key, base + "/files?pageSize=15"));
  for (const auto& f : files) {
    if (f.download_url && ascii_lowercase(f.file_name).ends_with(".zip")) return f;
  }
  return fail("Este modpack de CurseForge no permite descarga directa de su archivo .zip.");
}

// The download records of `ids`, 50 per request, each answer checked to hold every id asked for.
Result<std::vector<CfFile>> fetch_file_records(const security::HttpClient& client, const std::string& key,
                                               const std::vector<std::uint64_t>& ids) {
  std::vector<CfFile> records;
  for (std::size_t at = 0; at < ids.size(); at += kCfFileBatch) {
    const std::vector<std::uint64_t> batch(
        ids.begin() + static_cast<std::ptrdiff_t>(at),
        ids.begin() + static_cast<std::ptrdiff_t>(std::min(ids.size(), at + kCfFileBatch)));
    QUARN_TRY(const std::string body,
              security::fetch_to_memory(
                  client, security::Fetch{.url = std::string(CURSEFORGE_API_BASE) + "/mods/files",
                                          .allowed_hosts = CURSEFORGE_API_HOSTS,
                                          .max_bytes = kApiMaxBytes,
                                          .method = "POST",
                                          .headers = {{"x-api-key", key},
                                                      {"Accept", "application/json"},
                                                      {"Content-Type", "application/json"}},
                                          .body = nlohmann::json{{"fileIds", batch}}.dump(),
                                          .texts = &kCfFileBatchTexts}));
    auto files = parse_cf_file_list_response(body);
    if (!files) return fail("JSON de CurseForge inválido: " + files.error());
    // Each id asked for is taken once, in the answer's order; an id the answer lacks fails.
    std::set<std::uint64_t> wanted(batch.begin(), batch.end());
    for (auto& f : *files) {
      if (wanted.erase(f.id) != 0) records.push_back(std::move(f));
    }
    for (const auto id : batch) {
      if (wanted.count(id))
        return fail("CurseForge no devolvió el archivo " + std::to_string(id) + " del modpack.");
    }
  }
  return records;
}

// One mod straight to a temporary file beside its target while its SHA-1 is computed, moved over
// the target only when it matched. A file the API lists without a SHA-1 is refused, as for the
// content installation: mods are code.
Result<void> download_mod(const security::HttpClient& client, const CfFile& record, const fs::path& target) {
  QUARN_TRY(const std::string sha1, required_cf_sha1(record));
  return security::fetch_to_file(client, cf_cdn_file_fetch(record, sha1), target);
}

struct ModJob {
  CfFile record;
  fs::path target;
  std::string relative;  // within the instance, '/'-separated
};

// The instance paths the overrides write, checked.
Result<std::vector<std::string>> override_paths(const std::vector<CfOverrideFile>& overrides) {
  std::vector<std::string> paths;
  paths.reserve(overrides.size());
  for (const auto& entry : overrides) {
    QUARN_TRY(std::string path, content::checked_pack_path(entry.path));
    paths.push_back(std::move(path));
  }
  return paths;
}

struct Filled {
  std::uint64_t files = 0;
  std::uint64_t skipped = 0;
};

Result<Filled> fill_instance(framework::AppHandle& app, const content::ContentStates& states,
                             const content::ModpackProgress& progress, const security::HttpClient& client,
                             const std::string& key, const Instance& instance, const CfModpackContents& pack,
                             const CfLoaderChoice& loader, const std::optional<std::string>& java_path,
                             instances::UnfinishedPack& unfinished) {
  QUARN_TRY(const fs::path folder, instances::instance_dir(app, instance.id));
  std::vector<std::uint64_t> ids;
  std::set<std::uint64_t> seen;
  for (const auto& f : pack.manifest.files)
    if (f.required && seen.insert(f.file_id).second) ids.push_back(f.file_id);
  QUARN_TRY(const std::vector<CfFile> records, fetch_file_records(client, key, ids));

  Filled filled;
  std::vector<ModJob> jobs;
  for (const auto& record : records) {
    if (!record.download_url) {
      ++filled.skipped;
      continue;
    }
    QUARN_TRY(const auto name, security::safe_relative_path(record.file_name));
    const std::string_view folder_name =
        ascii_lowercase(record.file_name).ends_with(".jar") ? "mods" : "resourcepacks";
    jobs.push_back(
        {record, folder / folder_name / name, std::string(folder_name) + "/" + name.generic_string()});
  }
  // The mods' names are known only now: they and the overrides must not clash before any download.
  QUARN_TRY(std::vector<std::string> written, override_paths(pack.overrides));
  for (const auto& job : jobs) written.push_back(job.relative);
  QUARN_CHECK(content::check_file_and_folder_clash(written));

  const auto download = [&](std::size_t i) -> Result<std::string> {
    const ModJob& job = jobs[i];
    QUARN_CHECK(download_mod(client, job.record, job.target));
    return job.record.file_name;
  };
  QUARN_TRY(filled.files, progress.download_all(jobs.size(), records.size(), download));

  progress.overrides();
  QUARN_CHECK(content::write_overrides(folder, pack.overrides));
  filled.files += pack.overrides.size();
  QUARN_CHECK(unfinished.finish());
  QUARN_CHECK(install::install_instance_and_mark(
      app, states.instances, states.install, instance.id, pack.manifest.minecraft.version,
      std::string(instances::loader_name(loader.loader)), loader.version, java_path, progress.game()));
  return filled;
}

}  // namespace

Result<instances::InstanceInstallResult> install_curseforge_modpack(
    framework::AppHandle& app, const content::ContentStates& states, std::uint64_t project_id,
    std::optional<std::uint64_t> file_id, const std::optional<std::string>& java_path) {
  QUARN_TRY(const std::string key, resolve_curseforge_api_key());
  QUARN_TRY(const auto client, security::build_http_client(kModpackTimeoutSeconds, app.network_overrides()));
  QUARN_TRY(const CfMod project,
            fetch_cf_project(*client, key,
                             std::string(CURSEFORGE_API_BASE) + "/mods/" + std::to_string(project_id)));
  QUARN_TRY(const CfFile file, choose_pack_file(*client, key, project_id, file_id));
  if (!file.download_url) return fail("URL de descarga de modpack ausente.");
  // The overrides of a pack can carry mods too: an archive that cannot be checked is not opened.
  QUARN_TRY(const std::string pack_sha1, required_cf_sha1(file));
  QUARN_TRY(std::string archive, download_cf_cdn_file(*client, *file.download_url, pack_sha1));
  QUARN_TRY(const CfModpackContents pack, read_cf_modpack_archive(archive));
  archive = std::string();
  QUARN_TRY(const std::vector<std::string> overridden, override_paths(pack.overrides));
  QUARN_CHECK(content::check_file_and_folder_clash(overridden));

  const CfLoaderChoice loader = choose_cf_loader(pack.manifest.minecraft.mod_loaders);
  const std::string& game_version = pack.manifest.minecraft.version;
  const std::string loader_text = std::string(instances::loader_name(loader.loader));
  instances::CreateInstancePayload payload;
  if (has_visible_text(project.name))
    payload.name = project.name;
  else if (pack.manifest.name)
    payload.name = *pack.manifest.name;
  else
    payload.name = loader_text + " " + game_version;
  payload.icon = std::string(content::loader_icon(loader.loader));
  payload.version = game_version;
  payload.loader = loader.loader;
  payload.loader_version = loader.version;
  QUARN_TRY(const Instance created,
            instances::create_instance_on_disk(app, states.instances, std::move(payload)));
  // Known as unfinished from its first moment, so that no other run installs half of it.
  QUARN_TRY(const fs::path folder, instances::instance_dir(app, created.id));
  Result<instances::UnfinishedPack> unfinished = instances::UnfinishedPack::begin(folder);
  if (project.logo && project.logo->url)
    instances::set_instance_icon_from_url(app, states.instances, created.id, *project.logo->url);
  instances::emit_instances_changed(app);
  const content::ModpackProgress progress(app, created.id, kCurseForgeModpackPhases);
  progress.prepared(loader_text, game_version, "manifest.json");

  Result<Filled> filled = progress.fill_new_instance(states.content, [&]() -> Result<Filled> {
    if (!unfinished) return fail(unfinished.error());
    return fill_instance(app, states, progress, *client, key, created, pack, loader, java_path, *unfinished);
  });
  if (!filled) return filled.take_error();

  QUARN_TRY(Instance stored, instances::load_instance(folder));
  instances::emit_instances_changed(app);
  std::string message = "Modpack CurseForge «" + stored.name + "» instalado (" +
                        std::to_string(filled->files) + " archivos + " +
                        std::string(instances::loader_name(stored.loader)) + " " + stored.version + ").";
  if (filled->skipped != 0)
    message += " (" + std::to_string(filled->skipped) +
               " mods restringidos por su autor en CurseForge fueron omitidos).";
  return instances::InstanceInstallResult{std::move(stored), filled->files, std::move(message)};
}

}  // namespace quarn::curseforge
