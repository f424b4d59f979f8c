#pragma once
// Modrinth modpacks for tests: files served on the loopback CDN with their real digests, and the
// .mrpack that lists them with its overrides.
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "integration/modrinth/modrinth_mirror.h"
#include "security/digest.h"
#include "support/https_fixture_server.h"
#include "support/zip_builder.h"

namespace quarn::test {

struct PackBuilder {
  HttpsFixtureServer& server;
  nlohmann::json dependencies;
  std::optional<std::string> name = std::nullopt;
  nlohmann::json files = nlohmann::json::array();
  std::vector<ZipItem> entries;

  // A client file on the CDN under /data/pack/<path>, listed with its SHA-512.
  void file(const std::string& path, const std::string& bytes,
            nlohmann::json extra = nlohmann::json::object()) {
    const std::string url_path = "/data/pack/" + path;
    server.add(url_path, FixtureResponse::text(bytes), "", kModrinthCdn);
    nlohmann::json entry = {
        {"path", path},
        {"hashes", {{"sha512", security::sha512_hex(bytes)}, {"sha1", security::sha1_hex(bytes)}}},
        {"downloads", {"https://" + std::string(kModrinthCdn) + url_path}},
        {"fileSize", bytes.size()}};
    entry.update(extra);
    files.push_back(entry);
  }
  void entry(const std::string& name_in_archive, const std::string& bytes) {
    entries.push_back(ZipItem::stored(name_in_archive, bytes));
  }
  std::string index() const {
    nlohmann::json index = {{"formatVersion", 1},
                            {"game", "minecraft"},
                            {"versionId", "1.0"},
                            {"files", files},
                            {"dependencies", dependencies}};
    if (name) index["name"] = *name;
    return index.dump();
  }
  std::string bytes() const {
    std::vector<ZipItem> all = {ZipItem::stored("modrinth.index.json", index())};
    all.insert(all.end(), entries.begin(), entries.end());
    return build_zip(all);
  }
};

}  // namespace quarn::test
