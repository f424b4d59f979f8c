#pragma once
// Builds a small game version on the loopback server: every file is served under its real
// host name and path, and its SHA-1 goes into the documents that name it.
#include <map>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "security/digest.h"
#include "support/https_fixture_server.h"

namespace quarn::test {

// Registering the install module's commands plugs the game installer into the installation run.
inline std::pair<std::string, std::string> split_url(const std::string& url) {
  const std::string scheme = "https://";
  auto slash = url.find('/', scheme.size());
  return {url.substr(scheme.size(), slash - scheme.size()), url.substr(slash)};
}

class Mirror {
 public:
  explicit Mirror(HttpsFixtureServer& server) : server_(server) {}

  // Serves `body` at `url` and answers its SHA-1.
  std::string serve(const std::string& url, const std::string& body) {
    auto [host, path] = split_url(url);
    server_.add(path, FixtureResponse::text(body), "", host);
    return security::sha1_hex(body);
  }

  // The manifest listing `id` with the given profile, which is served too.
  void publish_version(const std::string& id, const nlohmann::json& profile) {
    std::string text = profile.dump();
    std::string sha1 = security::sha1_hex(text);
    std::string url = "https://piston-meta.mojang.com/v1/packages/" + sha1 + "/" + id + ".json";
    serve(url, text);
    versions_[id] = {{"id", id},
                     {"type", "release"},
                     {"url", url},
                     {"time", "t"},
                     {"releaseTime", "2024-01-01T00:00:00+00:00"},
                     {"sha1", sha1}};
    nlohmann::json list = nlohmann::json::array();
    for (const auto& [_, v] : versions_) list.push_back(v);
    serve("https://piston-meta.mojang.com/mc/game/version_manifest_v2.json",
          nlohmann::json{{"latest", {{"release", id}}}, {"versions", list}}.dump());
  }

  // An asset object at its content address.
  std::string serve_asset(const std::string& body) {
    std::string sha1 = security::sha1_hex(body);
    serve("https://resources.download.minecraft.net/" + sha1.substr(0, 2) + "/" + sha1, body);
    return sha1;
  }

 private:
  HttpsFixtureServer& server_;
  std::map<std::string, nlohmann::json> versions_;
};

}  // namespace quarn::test
