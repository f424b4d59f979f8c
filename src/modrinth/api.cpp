/*
 * Reads Modrinth API records and turns a chosen version into a checked file download.
 * pick_modrinth_version builds a filtered query and takes the first result; modrinth_file_fetch
 * picks a file of a version, checks its name, path and URL, and attaches the expected digest;
 * download_modrinth_file runs that fetch into memory. The API reads share fetch_record, which caps
 * the body and limits the hosts. No state is kept between calls.
 */
#include "modrinth/api.h"

#include "base/ascii.h"
#include "base/percent.h"
#include "content/catalogue_file_fetch.h"
#include "instances/validation.h"
#include "json/json.h"
#include "modrinth/hosts.h"
#include "security/fetch.h"
#include "security/safe_path.h"
#include "security/url.h"

namespace quarn::modrinth {

namespace {

// The caller names T, since it cannot be deduced from the arguments. A failed request returns its
// own error unchanged, while a decoding failure gets the Modrinth prefix.
template <class T, class Reader>
Result<T> fetch_record(const security::HttpClient& client, std::string_view url, Reader read) {
  QUARN_TRY(const std::string body,
            security::fetch_bytes_capped(client, url, MODRINTH_API_HOSTS, kModrinthApiMaxBytes));
  auto record = read(body);
  if (!record) return fail("Respuesta de Modrinth inválida: " + record.error());
  return std::move(record).value();
}

// The name rules of a catalogue file before it may become a path inside an instance.
bool acceptable_file_name(std::string_view name, std::string_view extension) {
  if (name.empty() || name.size() > 240) return false;
  const std::string lower = ascii_lowercase(name);
  // The length test comes first: for a name shorter than the extension the subtraction would wrap
  // around.
  if (lower.size() < extension.size() ||
      lower.compare(lower.size() - extension.size(), extension.size(), extension) != 0)
    return false;
  if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos) return false;
  // Refuses two dots in a row anywhere, so "a..b.jar" fails as well as a parent step.
  if (name.find("..") != std::string_view::npos) return false;
  for (char c : name) {
    // Without the cast, bytes of non-ASCII letters would be negative where char is signed and pass
    // for control characters.
    if (static_cast<unsigned char>(c) < 0x20) return false;
    if (std::string_view("\"*:<>?|").find(c) != std::string_view::npos) return false;
  }
  return true;
}

}  // namespace

Result<std::string> validate_modrinth_id(std::string_view id) {
  bool ok = id.size() == 8;
  // "AABBCCDD" passes; "AABB-CDD" has the right length but fails on the hyphen.
  for (char c : id) ok = ok && is_ascii_alnum(c);
  if (!ok) return fail("ID de Modrinth inválido: " + std::string(id));
  return std::string(id);
}

Result<void> validate_minecraft_version(std::string_view version) {
  // The instances' rule, held to the catalogues' shorter length and taken as it is, untrimmed.
  if (instances::minecraft_version_refusal(version, kMaxCatalogueVersionBytes))
    return fail("Versión de Minecraft inválida.");
  return {};
}

Result<ModrinthProject> fetch_modrinth_project(const security::HttpClient& client, std::string_view url) {
  return fetch_record<ModrinthProject>(client, url, read_modrinth_project);
}

Result<ModrinthVersion> fetch_modrinth_version(const security::HttpClient& client, std::string_view url) {
  return fetch_record<ModrinthVersion>(client, url, read_modrinth_version);
}

Result<std::vector<ModrinthVersion>> fetch_modrinth_versions(const security::HttpClient& client,
                                                             std::string_view url) {
  return fetch_record<std::vector<ModrinthVersion>>(client, url, read_modrinth_versions);
}

std::string modrinth_filter_value(std::string_view text) {
  json::Writer w;
  w.begin_array();
  w.string(text);
  w.end_array();
  return w.take();
}

Result<ModrinthVersion> pick_modrinth_version(const security::HttpClient& client, std::string_view project_id,
                                              std::string_view game_version, instances::Loader loader,
                                              bool is_mod) {
  std::vector<std::pair<std::string, std::string>> query = {
      {"game_versions", modrinth_filter_value(game_version)}};
  // For anything but a mod the loader is not looked at, so a Vanilla instance can take it.
  if (is_mod) {
    if (loader == instances::Loader::Vanilla)
      return fail("Esta instancia es Vanilla y necesita Fabric, Forge, NeoForge o Quilt para ejecutar mods.");
    query.emplace_back("loaders", modrinth_filter_value(instances::lowercase_loader_name(loader)));
  }
  // Only the query is encoded. project_id enters the path as given, so it has to be a valid id
  // beforehand.
  const std::string url = std::string(MODRINTH_API_BASE) + "/project/" + std::string(project_id) +
                          "/version?" + form_urlencode(query);
  QUARN_TRY(std::vector<ModrinthVersion> versions, fetch_modrinth_versions(client, url));
  if (versions.empty())
    return fail("No existe una versión compatible para Minecraft " + std::string(game_version) + " (" +
                instances::lowercase_loader_name(loader) + ").");
  // front() is valid because the empty list was refused above. Only this entry is compared, as it
  // is the one returned; project_id must be the id itself, since another name for the project
  // would not match.
  if (versions.front().project_id != project_id) return fail("Respuesta de proyecto Modrinth inconsistente.");
  return std::move(versions.front());
}

Result<ModrinthFileFetch> modrinth_file_fetch(const ModrinthVersion& version, std::string_view extension) {
  if (version.files.empty()) return fail("La versión de Modrinth no contiene archivos.");
  // The first file stands when none is marked primary; otherwise the first primary one replaces
  // it.
  const ModrinthFile* chosen = &version.files.front();
  for (const auto& file : version.files) {
    if (file.primary) {
      chosen = &file;
      break;
    }
  }
  if (!acceptable_file_name(chosen->filename, extension))
    return fail("Nombre de archivo inválido: " + chosen->filename);
  QUARN_CHECK(security::safe_relative_path(chosen->filename));
  QUARN_CHECK(security::validate_remote_url(chosen->url, MODRINTH_CDN_HOSTS));
  security::Fetch fetch{.url = chosen->url,
                        .allowed_hosts = MODRINTH_CDN_HOSTS,
                        .max_bytes = kModrinthFileMaxBytes,
                        .time_bound = security::TimeBound::Stall,
                        .label = chosen->filename,
                        .texts = &content::kCatalogueFileTexts};
  // One digest is used, SHA-512 if listed and SHA-1 otherwise. A file with neither is refused
  // rather than fetched unverified.
  if (chosen->hashes.sha512)
    fetch.digest = security::ExpectedDigest{security::Hasher::Algorithm::Sha512, *chosen->hashes.sha512};
  else if (chosen->hashes.sha1)
    fetch.digest = security::ExpectedDigest{security::Hasher::Algorithm::Sha1, *chosen->hashes.sha1};
  else
    return fail("Archivo de Modrinth sin hash verificable.");
  return ModrinthFileFetch{chosen->filename, std::move(fetch)};
}

Result<DownloadedFile> download_modrinth_file(const security::HttpClient& client,
                                              const ModrinthVersion& version, std::string_view extension) {
  // The checks run before the network is used: a bad name, a refused URL or a missing digest fails
  // without a request.
  QUARN_TRY(ModrinthFileFetch file, modrinth_file_fetch(version, extension));
  QUARN_TRY(std::string bytes, security::fetch_to_memory(client, file.fetch));
  return DownloadedFile{std::move(file.filename), std::move(bytes)};
}

}  // namespace quarn::modrinth
