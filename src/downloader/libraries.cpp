/*
 * Turns a library entry into a download job, or checks on disk a library that the installer builds
 * itself. Both roads take the location from the artifact's path or, failing that, from the Maven
 * name. A download must end up with a SHA-1, declared or fetched, while the disk check compares
 * digests only when one is declared.
 */
#include "downloader/libraries.h"

#include "base/ascii.h"
#include "base/hex.h"
#include "downloader/hosts.h"
#include "downloader/metadata.h"
#include "downloader/rules.h"
#include "security/remote.h"
#include "security/safe_path.h"

namespace quarn::downloader {

// A digest that is absent, not a string or not 40 hex digits counts as undeclared, so callers take
// their fallback instead of failing. Lowercasing matters because check_installer_built_library
// compares digests as plain strings.
std::optional<std::string> declared_sha1(const nlohmann::json* value) {
  if (!value || !value->is_string()) return std::nullopt;
  const auto& text = value->get_ref<const std::string&>();
  if (!is_hex_digest(text, 40)) return std::nullopt;
  return ascii_lowercase(text);
}

namespace {

Result<std::string> expected_sha1(const nlohmann::json* declared, const std::string& url,
                                  const security::HttpClient& client) {
  if (auto sha1 = declared_sha1(declared)) return *sha1;
  return fetch_maven_sha1(client, url);
}

Result<DownloadJob> make_job(std::string url, const std::string& relative, std::string sha1,
                             std::string label, const std::filesystem::path& libraries) {
  // The path is checked before the join because operator/ with an absolute right-hand side would
  // discard the libraries folder.
  QUARN_TRY(std::filesystem::path rel, security::safe_relative_path(relative));
  return DownloadJob{std::move(url), libraries / rel, std::move(sha1), std::move(label)};
}

}  // namespace

Result<std::optional<DownloadJob>> resolve_library_download(const nlohmann::json& entry,
                                                            const std::filesystem::path& libraries,
                                                            const security::HttpClient& client) {
  if (!entry.is_object()) return std::optional<DownloadJob>{};
  const nlohmann::json* downloads = json_member(entry, "downloads");
  const nlohmann::json* artifact = downloads ? json_member(*downloads, "artifact") : nullptr;

  if (artifact && artifact->is_object()) {
    const std::string* url = json_text(*artifact, "url");
    if (!url) return fail("Librería sin URL de descarga.");
    std::string relative;
    if (const std::string* path = json_text(*artifact, "path")) {
      // Checked here as well as in make_job, so a refused path fails before any digest lookup.
      QUARN_CHECK(security::safe_relative_path(*path));
      relative = *path;
    } else if (const std::string* name = json_text(entry, "name")) {
      QUARN_TRY(relative, maven_artifact_path(*name));
    } else {
      return fail("Librería sin nombre Maven.");
    }
    QUARN_TRY(std::string sha1, expected_sha1(json_member(*artifact, "sha1"), *url, client));
    return make_job(*url, relative, std::move(sha1), relative, libraries);
  }

  const std::string* name = json_text(entry, "name");
  // With neither an artifact nor a name there is nothing to fetch, which is success without a job;
  // an artifact lacking both path and name is an error.
  if (!name) return std::optional<DownloadJob>{};
  QUARN_TRY(std::string relative, maven_artifact_path(*name));
  // Trailing slashes are cut so the join leaves exactly one: a base ending in "maven//" with
  // "a/b.jar" gives "maven/a/b.jar".
  std::string base =
      json_text(entry, "url") ? *json_text(entry, "url") : std::string(kDefaultLibraryRepository);
  while (!base.empty() && base.back() == '/') base.pop_back();
  std::string url = base + "/" + relative;
  // The base may come from the entry itself, so the finished address must pass the host list
  // before the digest lookup uses it.
  QUARN_CHECK(security::validate_remote_url(url, GAME_DOWNLOAD_HOSTS));
  QUARN_TRY(std::string sha1, expected_sha1(json_member(entry, "sha1"), url, client));
  return make_job(url, relative, std::move(sha1), *name, libraries);
}

Result<bool> check_installer_built_library(const nlohmann::json& entry,
                                           const std::filesystem::path& libraries) {
  const nlohmann::json* downloads = json_member(entry, "downloads");
  const nlohmann::json* artifact = downloads ? json_member(*downloads, "artifact") : nullptr;
  const std::string* url = artifact ? json_text(*artifact, "url") : nullptr;
  // Only a URL that is present but empty marks an installer-built library; false means this check
  // does not apply, not that the file is bad.
  if (!url || !url->empty()) return false;
  std::string relative;
  if (const std::string* path = json_text(*artifact, "path")) {
    relative = *path;
  } else if (const std::string* name = json_text(entry, "name")) {
    QUARN_TRY(relative, maven_artifact_path(*name));
  } else {
    return fail("Librería sin nombre Maven.");
  }
  QUARN_TRY(const std::filesystem::path rel, security::safe_relative_path(relative));
  const std::filesystem::path file = libraries / rel;
  std::error_code ec;
  // With the error_code overload, a path that cannot be examined counts as missing instead of
  // throwing.
  if (!std::filesystem::is_regular_file(file, ec))
    return fail("Falta la librería que genera el instalador: " + relative);
  if (auto sha1 = declared_sha1(json_member(*artifact, "sha1"))) {
    auto actual = security::compute_file_sha1(file);
    if (!actual)
      return fail("No se pudo leer la librería que genera el instalador (" + relative +
                  "): " + actual.error());
    if (*actual != *sha1)
      return fail("La librería que genera el instalador no coincide con su SHA-1: " + relative);
  }
  return true;
}

}  // namespace quarn::downloader
