/*
 * Turns a profile's library entry into a download job, or settles it against a file already on
 * disk. For a download, the relative path comes from the entry itself or from its Maven name, and
 * the SHA-1 from the entry or, failing that, from the repository. Paths pass through
 * safe_relative_path before they are joined to the libraries folder. An entry with an empty
 * artifact address can instead be checked on disk, without network access.
 */
#include "install/libraries.h"

#include "base/ascii.h"
#include "base/hex.h"
#include "install/hosts.h"
#include "install/metadata.h"
#include "install/rules.h"
#include "security/digest.h"
#include "security/safe_path.h"
#include "security/url.h"

namespace quarn::install {

std::optional<std::string> declared_sha1(std::string_view text) {
  if (!is_hex_digest(text, 40)) return std::nullopt;
  return ascii_lowercase(text);
}

namespace {

Result<std::string> expected_sha1(const std::optional<std::string>& declared, const std::string& url,
                                  const security::HttpClient& client) {
  // A declared value that is not 40 hexadecimal digits counts as absent: a 64-digit digest, for
  // instance, leads to the repository request, not to an error.
  if (declared)
    if (auto sha1 = declared_sha1(*declared)) return *sha1;
  return fetch_maven_sha1(client, url);
}

Result<DownloadJob> make_job(std::string url, const std::string& relative, std::string sha1,
                             std::string label, const std::filesystem::path& libraries) {
  QUARN_TRY(std::filesystem::path rel, security::safe_relative_path(relative));
  return DownloadJob{std::move(url), libraries / rel, std::move(sha1), std::move(label)};
}

}  // namespace

Result<std::optional<DownloadJob>> resolve_library_download(const ProfileLibrary& entry,
                                                            const std::filesystem::path& libraries,
                                                            const security::HttpClient& client) {
  if (const ProfileFile* artifact = entry.artifact()) {
    if (!artifact->url) return fail("Librería sin URL de descarga.");
    std::string relative;
    if (artifact->path) {
      // Checked here as well as in make_job, so a refused path ends the call before a checksum
      // request is sent.
      QUARN_CHECK(security::safe_relative_path(*artifact->path));
      relative = *artifact->path;
    } else if (entry.name) {
      QUARN_TRY(relative, maven_artifact_path(*entry.name));
    } else {
      return fail("Librería sin nombre Maven.");
    }
    QUARN_TRY(std::string sha1, expected_sha1(artifact->sha1, *artifact->url, client));
    return make_job(*artifact->url, relative, std::move(sha1), relative, libraries);
  }

  // With neither an artifact nor a name there is nothing to locate: an empty result, not an error.
  if (!entry.name) return std::optional<DownloadJob>{};
  QUARN_TRY(std::string relative, maven_artifact_path(*entry.name));
  std::string base = entry.url ? *entry.url : std::string(kDefaultLibraryRepository);
  while (!base.empty() && base.back() == '/') base.pop_back();
  std::string url = base + "/" + relative;
  // The base may come from the profile, so the address is checked before expected_sha1 can send a
  // request built on it.
  QUARN_CHECK(security::validate_remote_url(url, GAME_DOWNLOAD_HOSTS));
  QUARN_TRY(std::string sha1, expected_sha1(entry.sha1, url, client));
  return make_job(url, relative, std::move(sha1), *entry.name, libraries);
}

Result<bool> check_installer_built_library(const ProfileLibrary& entry,
                                           const std::filesystem::path& libraries) {
  const ProfileFile* artifact = entry.artifact();
  // An absent address and an empty one differ: only the empty one marks an installer-built file,
  // anything else answers false.
  if (!artifact || !artifact->url || !artifact->url->empty()) return false;
  std::string relative;
  if (artifact->path) {
    relative = *artifact->path;
  } else if (entry.name) {
    QUARN_TRY(relative, maven_artifact_path(*entry.name));
  } else {
    return fail("Librería sin nombre Maven.");
  }
  QUARN_TRY(const std::filesystem::path rel, security::safe_relative_path(relative));
  const std::filesystem::path file = libraries / rel;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec))
    return fail("Falta la librería que genera el instalador: " + relative);
  // With no usable declared digest, the file's presence is enough.
  if (auto sha1 = artifact->sha1 ? declared_sha1(*artifact->sha1) : std::nullopt) {
    auto actual = security::compute_file_sha1(file);
    if (!actual)
      return fail("No se pudo leer la librería que genera el instalador (" + relative +
                  "): " + actual.error());
    if (*actual != *sha1)
      return fail("La librería que genera el instalador no coincide con su SHA-1: " + relative);
  }
  return true;
}

}  // namespace quarn::install
