/*
 * Downloads small documents and turns them into typed values or error texts. Each fetch function
 * for JSON gets a size-capped body from the allowed game hosts and passes it to its parse
 * counterpart, which needs no network. The address given to a parse function serves only to name
 * the source in its error. The version list and the lookup by id work on the parsed manifest, and
 * asset indexes are read from text already at hand.
 */
#include "install/metadata.h"

#include <algorithm>

#include "base/ascii.h"
#include "base/hex.h"
#include "base/text.h"
#include "install/hosts.h"
#include "security/fetch.h"

namespace quarn::install {

namespace {

Error remote_json_error(std::string_view url, const std::string& cause) {
  return fail("JSON remoto inválido (" + std::string(url) + "): " + cause);
}

Result<std::string> fetch_json_body(const security::HttpClient& client, std::string_view url) {
  return security::fetch_bytes_capped(client, url, GAME_DOWNLOAD_HOSTS, kJsonFetchCap);
}

}  // namespace

Result<VersionManifest> parse_manifest(std::string_view body, std::string_view url) {
  auto manifest = json::from_text<VersionManifest>(body);
  if (!manifest) return remote_json_error(url, manifest.error());
  return std::move(manifest).value();
}

Result<std::vector<nlohmann::json>> parse_json_array(std::string_view body, std::string_view url) {
  auto list = json::from_text<std::vector<nlohmann::json>>(body);
  if (!list) return remote_json_error(url, list.error());
  return std::move(list).value();
}

// Accepts whatever JSON value the body holds, so callers must check its shape themselves.
Result<nlohmann::json> parse_json_value(std::string_view body, std::string_view url) {
  auto value = json::parse(body);
  if (!value) return remote_json_error(url, value.error());
  return std::move(value).value();
}

Result<VersionManifest> fetch_manifest(const security::HttpClient& client, std::string_view url) {
  QUARN_TRY(std::string body, fetch_json_body(client, url));
  return parse_manifest(body, url);
}

Result<std::vector<nlohmann::json>> fetch_json_array(const security::HttpClient& client,
                                                     std::string_view url) {
  QUARN_TRY(std::string body, fetch_json_body(client, url));
  return parse_json_array(body, url);
}

Result<nlohmann::json> fetch_json_value(const security::HttpClient& client, std::string_view url) {
  QUARN_TRY(std::string body, fetch_json_body(client, url));
  return parse_json_value(body, url);
}

// The manifest is taken by value so that the match can be moved out of it; a caller that still
// needs its manifest must pass a copy.
std::optional<ManifestVersion> find_manifest_version(VersionManifest manifest, std::string_view id) {
  for (auto& entry : manifest.versions)
    if (entry.id == id) return std::move(entry);
  return std::nullopt;
}

Result<std::string> parse_maven_sha1(std::string_view body, std::string_view artifact_url) {
  // A digest followed by a file name passes, because only the first token is tested.
  const std::string_view token = first_token(body);
  if (!is_hex_digest(token, 40))
    return fail("Checksum SHA-1 Maven inválido para " + std::string(artifact_url));
  return ascii_lowercase(token);
}

Result<std::string> fetch_maven_sha1(const security::HttpClient& client, std::string_view artifact_url) {
  std::string checksum_url = std::string(artifact_url) + ".sha1";
  QUARN_TRY(std::string body,
            security::fetch_bytes_capped(client, checksum_url, GAME_DOWNLOAD_HOSTS, kMavenSha1Cap));
  return parse_maven_sha1(body, artifact_url);
}

Result<std::vector<MinecraftVersionEntry>> fetch_minecraft_versions(const security::HttpClient& client) {
  QUARN_TRY(VersionManifest manifest, fetch_manifest(client, kVersionManifestUrl));
  std::vector<MinecraftVersionEntry> entries;
  entries.reserve(manifest.versions.size());
  // The manifest is local, so its texts are moved out; each entry's url and sha1 are dropped here.
  for (auto& v : manifest.versions)
    entries.push_back({std::move(v.id), std::move(v.type), std::move(v.release_time)});
  return entries;
}

Result<AssetIndex> read_asset_index_text(std::string_view text) {
  // Lenient separates two cases: text that fails to parse is an error, while valid JSON of another
  // kind, such as [], gives an empty index.
  QUARN_TRY(json::Lenient<AssetIndex> index, json::from_text<json::Lenient<AssetIndex>>(text));
  return index ? std::move(*index) : AssetIndex{};
}

}  // namespace quarn::install
