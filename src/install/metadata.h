#pragma once
// The small remote documents behind every installation: the official version manifest, the
// loader services' JSON, and the ".sha1" files Maven repositories publish beside artifacts.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "json/json.h"
#include "json/lenient.h"
#include "security/http_client.h"

namespace quarn::install {

inline constexpr std::uint64_t kJsonFetchCap = 16'777'216;
inline constexpr std::uint64_t kMavenSha1Cap = 1024;
inline constexpr std::string_view kVersionManifestUrl =
    "https://piston-meta.mojang.com/mc/game/version_manifest_v2.json";

struct ManifestVersion {
  std::string id;
  std::string type;
  std::string url;
  std::string sha1;
  std::string release_time;
  static constexpr auto json_fields() {
    using namespace quarn::json;
    return record<ManifestVersion>(
        "ManifestVersion", required("id", &ManifestVersion::id), required("type", &ManifestVersion::type),
        required("url", &ManifestVersion::url), required("sha1", &ManifestVersion::sha1),
        required("releaseTime", &ManifestVersion::release_time));
  }
};

struct VersionManifest {
  std::vector<ManifestVersion> versions;
  static constexpr auto json_fields() {
    using namespace quarn::json;
    return record<VersionManifest>("VersionManifest", required("versions", &VersionManifest::versions));
  }
};

// One item of the version list answered to the front end.
struct MinecraftVersionEntry {
  std::string id;
  std::string type;
  std::string release_time;
  static constexpr auto json_fields() {
    using namespace quarn::json;
    return record<MinecraftVersionEntry>("MinecraftVersionEntry", required("id", &MinecraftVersionEntry::id),
                                         required("type", &MinecraftVersionEntry::type),
                                         required("releaseTime", &MinecraftVersionEntry::release_time));
  }
};

// The asset index a version profile names: each object by its name, and whether old game
// versions want the objects copied out under their names. As in profiles, a member of another kind
// reads as absent.
struct AssetObject {
  json::Lenient<std::string> hash;
  static constexpr auto json_fields() {
    using namespace quarn::json;
    return record<AssetObject>("AssetObject", defaulted("hash", &AssetObject::hash)).objects_only();
  }
};

struct AssetIndex {
  json::Lenient<bool> virtual_copy;
  json::Lenient<bool> map_to_resources;
  json::Lenient<std::map<std::string, json::Lenient<AssetObject>>> objects;
  static constexpr auto json_fields() {
    using namespace quarn::json;
    return record<AssetIndex>("AssetIndex", defaulted("virtual", &AssetIndex::virtual_copy),
                              defaulted("map_to_resources", &AssetIndex::map_to_resources),
                              defaulted("objects", &AssetIndex::objects))
        .objects_only();
  }
};

// The index in `text`; one that is no object reads as an empty index.
Result<AssetIndex> read_asset_index_text(std::string_view text);

// Reads a fetched body (at most 16 MiB, game-download hosts) in one of the three shapes.
Result<VersionManifest> parse_manifest(std::string_view body, std::string_view url);
Result<std::vector<nlohmann::json>> parse_json_array(std::string_view body, std::string_view url);
Result<nlohmann::json> parse_json_value(std::string_view body, std::string_view url);

Result<VersionManifest> fetch_manifest(const security::HttpClient& client, std::string_view url);
Result<std::vector<nlohmann::json>> fetch_json_array(const security::HttpClient& client,
                                                     std::string_view url);
Result<nlohmann::json> fetch_json_value(const security::HttpClient& client, std::string_view url);

// The first entry whose id equals `id` byte for byte.
std::optional<ManifestVersion> find_manifest_version(VersionManifest manifest, std::string_view id);

// The SHA-1 in a Maven checksum body: its first white-space-separated token, lower-cased, when
// that is 40 hexadecimal digits.
Result<std::string> parse_maven_sha1(std::string_view body, std::string_view artifact_url);
Result<std::string> fetch_maven_sha1(const security::HttpClient& client, std::string_view artifact_url);

// The whole list of game versions, in the service's order.
Result<std::vector<MinecraftVersionEntry>> fetch_minecraft_versions(const security::HttpClient& client);

}  // namespace quarn::install
