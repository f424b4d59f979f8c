#pragma once
// The Adoptium API and the package downloads on the loopback server. The API's answer is made
// from the real feature-release listing (../shared/fixtures/real/adoptium): its newest build for
// this machine, shaped as the "latest assets" endpoint answers, with the package's digest and
// size swapped for those of the bytes served at its link.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "java/adoptium.h"
#include "security/digest.h"
#include "support/archive_writer.h"
#include "support/fake_java.h"
#include "support/https_fixture_server.h"
#include "support/temp_dir.h"

namespace quarn::test {

// The first release of the real listing for `major` that has a `image_type` build for this
// machine, as one asset of the latest-assets answer; nothing when the fixtures are absent.
inline std::optional<nlohmann::json> real_latest_asset(int major, const std::string& image_type = "jre") {
  const auto dir = real_fixtures_dir();
  const auto file =
      dir / ("adoptium/api-v3-feature_releases-java" + std::to_string(major) + "-ga-jre-hotspot.json");
  if (dir.empty() || !std::filesystem::exists(file)) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  const auto releases = nlohmann::json::parse(std::string(std::istreambuf_iterator<char>(in), {}));
  for (const auto& release : releases)
    for (const auto& binary : release.at("binaries"))
      if (binary.at("os") == java::kAdoptiumOs && binary.at("architecture") == java::kAdoptiumArch &&
          binary.at("image_type") == "jre") {
        nlohmann::json asset = {{"binary", binary},
                                {"release_link", release.at("release_link")},
                                {"release_name", release.at("release_name")},
                                {"vendor", release.at("vendor")},
                                {"version", release.at("version_data")}};
        asset["binary"]["image_type"] = image_type;
        return asset;
      }
  return std::nullopt;
}

inline std::pair<std::string, std::string> host_and_path(const std::string& url) {
  const std::string scheme = "https://";
  const auto slash = url.find('/', scheme.size());
  return {url.substr(scheme.size(), slash - scheme.size()), url.substr(slash)};
}

inline std::string read_bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A tar.gz of a stand-in runtime under `top`: bin/java answering `spec_version`, a release file
// when `release_value` is given, and `filler` bytes of incompressible data in lib/modules.
inline std::string runtime_package(const std::string& top, const std::string& spec_version,
                                   const std::optional<std::string>& release_value, std::size_t filler = 0,
                                   bool with_java = true) {
  std::vector<ArchiveItem> items = {ArchiveItem::folder(top + "/"), ArchiveItem::folder(top + "/bin/")};
  if (with_java) items.push_back(ArchiveItem::file(top + "/bin/java", fake_java_script(spec_version), 0755));
  if (release_value)
    items.push_back(ArchiveItem::file(top + "/release", "JAVA_VERSION=" + *release_value + "\n"));
  std::string noise;
  noise.reserve(filler);
  std::uint64_t x = 0x9E3779B97F4A7C15ULL;
  for (std::size_t i = 0; i < filler; ++i) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    noise.push_back(static_cast<char>(x & 0xFF));
  }
  items.push_back(ArchiveItem::file(top + "/lib/modules", noise));
  TempDir dir;
  write_archive(dir / "pkg.tar.gz", items);
  return read_bytes(dir / "pkg.tar.gz");
}

// Points the asset's package at `bytes` (digest and size) and serves them at its link.
inline void serve_package(HttpsFixtureServer& server, nlohmann::json& asset, const std::string& bytes,
                          std::size_t chunk_size = 64 * 1024) {
  auto& package = asset["binary"]["package"];
  package["checksum"] = security::sha256_hex(bytes);
  package["size"] = bytes.size();
  auto [host, path] = host_and_path(package.at("link"));
  FixtureResponse response = FixtureResponse::text(bytes);
  response.chunk_size = chunk_size;
  server.add(path, response, "", host);
}

// The API answers `jre` for image type jre and `jdk` for jdk (nothing: 404).
inline void serve_adoptium(HttpsFixtureServer& server, int major, std::optional<std::string> jre,
                           std::optional<std::string> jdk = std::nullopt) {
  server.route("/v3/assets/latest/" + std::to_string(major) + "/hotspot",
               [jre = std::move(jre), jdk = std::move(jdk)](const RecordedRequest& request) {
                 const bool wants_jdk = request.query.find("image_type=jdk") != std::string::npos;
                 const auto& answer = wants_jdk ? jdk : jre;
                 return answer ? FixtureResponse::json(*answer) : FixtureResponse::status_only(404);
               });
}

}  // namespace quarn::test
