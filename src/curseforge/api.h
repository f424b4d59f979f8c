#pragma once
// Every exchange with CurseForge: the authenticated API reads and the downloads from its CDN.
// API answers are read under a 16 MiB cap and CDN files under 256 MiB, both while they stream;
// CDN redirects are followed by the fetch, each address checked against the CDN hosts before any
// request. Every failure is one Spanish text that callers pass on unchanged.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "curseforge/records.h"
#include "instances/instance.h"
#include "security/fetch.h"
#include "security/http_client.h"

namespace quarn::curseforge {

inline constexpr std::string_view CURSEFORGE_API_BASE = "https://api.curseforge.com/v1";
inline constexpr std::uint64_t kApiMaxBytes = 16'777'216;
inline constexpr std::uint64_t kCdnMaxBytes = 268'435'456;
inline constexpr int kCdnMaxRequests = 3;  // the first and at most two redirects

// The body of one authenticated GET to the API (key in x-api-key, JSON accepted).
Result<std::string> fetch_cf_api_body(const security::HttpClient& client, std::string_view api_key,
                                      std::string_view url);

// An API GET whose body is read as `T`; a body that does not decode fails with
// "JSON de CurseForge inválido: " + the reader's text.
template <class T>
Result<T> fetch_cf_record(const security::HttpClient& client, std::string_view api_key,
                          std::string_view url) {
  QUARN_TRY(const std::string body, fetch_cf_api_body(client, api_key, url));
  auto record = json::from_text<T>(body);
  if (!record) return fail("JSON de CurseForge inválido: " + record.error());
  return std::move(record).value();
}

// The project under `data` of API base + "/mods/" + id.
Result<CfMod> fetch_cf_project(const security::HttpClient& client, std::string_view api_key,
                               std::string_view url);

// The file list under `data` of a files URL.
Result<std::vector<CfFile>> fetch_cf_file_list(const security::HttpClient& client, std::string_view api_key,
                                               std::string_view url);

// The download of a CDN file without the API key: redirects followed within the CDN hosts,
// 256 MiB at most, a file body (bounded by the stall bound rather than the total time-out). Faults name the
// file by `label`: "Error guardando <label>: ", "Error confirmando <label>: ", "Verificación de integridad
// SHA-1 fallida." (with a digest).
security::Fetch cf_cdn_fetch(std::string_view url, std::string_view label);

// A CDN file with the expected SHA-1, verified while it streams into memory.
Result<std::string> download_cf_cdn_file(const security::HttpClient& client, std::string_view url,
                                         std::string_view expected_sha1);

// The fetch of a catalogue file from the CDN, named by its file name and verified by `expected_sha1`.
security::Fetch cf_cdn_file_fetch(const CfFile& file, std::string_view expected_sha1);

// The SHA-1 the catalogue lists for a file (its first entry of algorithm 1). A file without one
// is refused before it is downloaded: what arrives could not be checked, and mods, packs and
// their overrides are code the game runs.
Result<std::string> required_cf_sha1(const CfFile& file);

// The API's loader number: forge 1, fabric 4, quilt 5, neoforge 6 (ASCII case ignored, nothing
// trimmed); any other text has none.
std::optional<std::uint32_t> cf_mod_loader_type(std::string_view loader);
// The same for a loader already read; Vanilla has none.
std::optional<std::uint32_t> cf_mod_loader_type(instances::Loader loader);

}  // namespace quarn::curseforge
