/*
 * Installs a CurseForge modpack as a new instance: it picks the pack's archive, downloads and
 * reads it, then describes the instance to the shared modpack installer. Everything that can be
 * judged from the archive, such as its checksum, limits and override paths, is settled before that
 * installer is called. The mods themselves are resolved later, when the installer calls back into
 * pack_files, which asks the API for the file records in batches. The client, key and parsed pack
 * are shared by both stages and belong to install_curseforge_modpack until it returns.
 */
#include "curseforge/modpack_install.h"

#include <set>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/ascii.h"
#include "base/text.h"
#include "content/loader_names.h"
#include "content/modpack_install.h"
#include "content/pack_paths.h"
#include "curseforge/api.h"
#include "curseforge/api_key.h"
#include "curseforge/hosts.h"
#include "security/fetch.h"
#include "security/safe_path.h"

namespace quarn::curseforge {

namespace {

// The plan stores a pointer to this table and not a copy, so it must have static lifetime.
constexpr content::ModpackPhases kCurseForgeModpackPhases{
    .prepare = {"Resolviendo archivos de CurseForge ({} {})", 4, 0},
    .downloads = {"Descargando mods de CurseForge ({})", 6, 39},
    .overrides = {"Copiando overrides del modpack", 47, 0},
    .game = {"", 47, 53},
    .failed = "Error instalando modpack CurseForge",
    .thrown_download = {.thrown = "Fallo descargando modpack CurseForge: {}",
                        .unknown = "Fallo descargando modpack CurseForge: excepción desconocida"},
};

constexpr security::FetchTexts kCfFileBatchTexts{
    .send = "Error enviando consulta a CurseForge: {cause}",
    .status = "CurseForge devolvió HTTP {cause}.",
    .declared_too_large = "Respuesta de CurseForge demasiado grande.",
    .too_large = "Respuesta de CurseForge demasiado grande.",
    .other = "Error leyendo lote de CurseForge: {cause}",
};

// A name made of white space alone counts as missing, so it does not become the name of an
// instance.
bool has_visible_text(std::string_view text) {
  return !trim_unicode(text).empty();
}

Result<CfFile> choose_pack_file(const security::HttpClient& client, const std::string& key,
                                std::uint64_t project_id, std::optional<std::uint64_t> file_id) {
  const std::string base = std::string(CURSEFORGE_API_BASE) + "/mods/" + std::to_string(project_id);
  // A file asked for by id is returned as the API describes it, with no look at its name or
  // download address; the caller checks the address.
  if (file_id) {
    QUARN_TRY(CfResponse<CfFile> one,
              fetch_cf_record<CfResponse<CfFile>>(client, key, base + "/files/" + std::to_string(*file_id)));
    return std::move(one.data);
  }
  QUARN_TRY(const std::vector<CfFile> files, fetch_cf_file_list(client, key, base + "/files?pageSize=15"));
  for (const auto& f : files) {
    // The listed order decides: the first match wins. The ending is compared in lower case, so
    // `Pack.ZIP` fits, and a file without a download address is passed over.
    if (f.download_url && ascii_lowercase(f.file_name).ends_with(".zip")) return f;
  }
  return fail("Este modpack de CurseForge no permite descarga directa de su archivo .zip.");
}

// The download records of `ids`, 50 per request, each answer checked to hold every id asked for.
Result<std::vector<CfFile>> fetch_file_records(const security::HttpClient& client, const std::string& key,
                                               const std::vector<std::uint64_t>& ids) {
  std::vector<CfFile> records;
  // With batches of 50, 120 ids are sent as 0–49, 50–99 and 100–119; the `min` keeps the last
  // range inside the list. With no ids no request is made and the result is empty.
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
      // `erase` returns 1 for the first record of a wanted id and 0 afterwards, so repeated and
      // unasked records are dropped. For ids 7 and 9, an answer of 9, 9, 5, 7 keeps 9 and 7.
      if (wanted.erase(f.id) != 0) records.push_back(std::move(f));
    }
    // What is still in `wanted` was not answered. Going through the batch instead of the set names
    // the first missing id in the order of the request.
    for (const auto id : batch) {
      if (wanted.count(id))
        return fail("CurseForge no devolvió el archivo " + std::to_string(id) + " del modpack.");
    }
  }
  return records;
}

// The instance paths the overrides write, checked.
Result<std::vector<std::string>> override_paths(const std::vector<CfOverrideFile>& overrides) {
  std::vector<std::string> paths;
  paths.reserve(overrides.size());
  for (const auto& entry : overrides) {
    // One unacceptable path fails the whole pack; it is not skipped, so an instance is never built
    // with part of its overrides.
    QUARN_TRY(std::string path, content::checked_pack_path(entry.path));
    paths.push_back(std::move(path));
  }
  return paths;
}

// The manifest's required files, resolved through the API in batches: each one with a download
// address goes to mods (a .jar) or resourcepacks, straight from the CDN, verified by its SHA-1. A
// file listed without a SHA-1 is refused in its turn, as for the content installation: mods are
// code. Files whose author forbids third-party downloads are left out and counted.
Result<content::PackFiles> pack_files(const security::HttpClient& client, const std::string& key,
                                      const CfManifest& manifest) {
  std::vector<std::uint64_t> ids;
  std::set<std::uint64_t> seen;
  // Optional files are left out, and a file id listed twice is kept once, at its first place. This
  // matters across batches: fetch_file_records removes repeats within one answer only, so the same
  // id in two batches would yield two records.
  for (const auto& f : manifest.files)
    if (f.required && seen.insert(f.file_id).second) ids.push_back(f.file_id);
  QUARN_TRY(const std::vector<CfFile> records, fetch_file_records(client, key, ids));

  content::PackFiles files;
  // Counts every record, including those skipped below for lack of a download address.
  files.counted = records.size();
  for (const auto& record : records) {
    if (!record.download_url) {
      ++files.skipped;
      continue;
    }
    QUARN_TRY(const auto name, security::safe_relative_path(record.file_name));
    // The ending alone chooses the folder, in any letter case: `Core.JAR` goes to mods and
    // `Faithful.zip` to resourcepacks.
    const std::string_view folder_name =
        ascii_lowercase(record.file_name).ends_with(".jar") ? "mods" : "resourcepacks";
    // A placeholder failure that both branches below replace. A missing SHA-1 is stored as this
    // file's own fetch error and not returned, so the list is still completed.
    Result<security::Fetch> fetch = fail("");
    if (auto sha1 = required_cf_sha1(record))
      fetch = cf_cdn_file_fetch(record, *sha1);
    else
      fetch = sha1.take_error();
    files.files.push_back(
        {std::string(folder_name) + "/" + name.generic_string(), record.file_name, std::move(fetch)});
  }
  return files;
}

}  // namespace

Result<instances::InstanceInstallResult> install_curseforge_modpack(
    framework::AppHandle& app, const content::ManagedStates& states, std::uint64_t project_id,
    std::optional<std::uint64_t> file_id, const std::optional<std::string>& java_path) {
  // Resolved first, so that without a key nothing is sent. The same key serves the project, the
  // archive's record and the later batches.
  QUARN_TRY(const std::string key, resolve_curseforge_api_key());
  QUARN_TRY(const auto client,
            security::build_http_client(content::kModpackTimeoutSeconds, app.network_overrides()));
  QUARN_TRY(const CfMod project,
            fetch_cf_project(*client, key,
                             std::string(CURSEFORGE_API_BASE) + "/mods/" + std::to_string(project_id)));
  QUARN_TRY(const CfFile file, choose_pack_file(*client, key, project_id, file_id));
  // Needed for a file chosen by id; one picked from the list is known to have an address.
  if (!file.download_url) return fail("URL de descarga de modpack ausente.");
  // The overrides of a pack can carry mods too: an archive that cannot be checked is not opened.
  QUARN_TRY(const std::string pack_sha1, required_cf_sha1(file));
  QUARN_TRY(std::string archive, download_cf_cdn_file(*client, *file.download_url, pack_sha1));
  QUARN_TRY(const CfModpackContents pack, read_cf_modpack_archive(archive));
  // The raw bytes are not used past this point: the manifest and override data in `pack` are held
  // separately.
  archive = std::string();
  QUARN_TRY(const std::vector<std::string> overridden, override_paths(pack.overrides));
  // The paths are judged together, before the installer is called, so a pack refused here has not
  // started an installation.
  QUARN_CHECK(content::check_pack_paths(overridden));

  const CfLoaderChoice loader = choose_cf_loader(pack.manifest.minecraft.mod_loaders);
  const std::string& game_version = pack.manifest.minecraft.version;
  content::ModpackPlan install;
  install.phases = &kCurseForgeModpackPhases;
  // The project's name comes first, then the manifest's, then one built from loader and version,
  // such as `Fabric 1.20.1`.
  if (has_visible_text(project.name))
    install.instance.name = project.name;
  else if (pack.manifest.name)
    install.instance.name = *pack.manifest.name;
  else
    install.instance.name = std::string(instances::loader_name(loader.loader)) + " " + game_version;
  install.instance.icon = std::string(content::loader_icon(loader.loader));
  install.instance.version = game_version;
  install.instance.loader = loader.loader;
  install.instance.loader_version = loader.version;
  if (project.logo && project.logo->url) install.icon_url = *project.logo->url;
  install.index_file = "manifest.json";
  install.overrides = &pack.overrides;
  // The plan borrows `pack`, `client` and `key` through this lambda and the overrides pointer.
  // They must stay alive and in place until run_modpack_install returns. The file list is resolved
  // when the installer asks for it, not here.
  install.files = [&]() { return pack_files(*client, key, pack.manifest); };
  install.java_path = java_path;
  QUARN_TRY(content::ModpackInstalled installed, content::run_modpack_install(app, states, *client, install));

  // `stored` refers into `installed`, so the message has to be complete before the return
  // statement moves the instance out.
  const instances::Instance& stored = installed.instance;
  std::string message = "Modpack CurseForge «" + stored.name + "» instalado (" +
                        std::to_string(installed.files) + " archivos + " +
                        std::string(instances::loader_name(stored.loader)) + " " + stored.version + ").";
  if (installed.skipped != 0)
    message += " (" + std::to_string(installed.skipped) +
               " mods restringidos por su autor en CurseForge fueron omitidos).";
  return instances::InstanceInstallResult{std::move(installed.instance), installed.files, std::move(message)};
}

}  // namespace quarn::curseforge
