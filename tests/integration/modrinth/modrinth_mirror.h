#pragma once
// A small Modrinth catalogue on the loopback server, under the real API and CDN host names:
// projects, their version lists, single versions and the files they point to.
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/percent.h"
#include "security/digest.h"
#include "support/https_fixture_server.h"

namespace quarn::test {

inline constexpr const char* kModrinthApi = "api.modrinth.com";
inline constexpr const char* kModrinthCdn = "cdn.modrinth.com";

// An 8-character catalogue id: the prefix letter and the number, zero-padded.
inline std::string catalogue_id(char prefix, int n) {
  std::string digits = std::to_string(n);
  return std::string(1, prefix) + std::string(7 - digits.size(), '0') + digits;
}

struct MirrorVersion {
  std::string filename;
  std::string bytes;
  std::vector<std::string> game_versions = {"1.20.1"};
  std::vector<std::string> loaders = {"fabric"};
  nlohmann::json dependencies = nlohmann::json::array();
  std::string hash = "sha512";  // "sha512", "sha1" or "" (none)
};

class ModrinthMirror {
 public:
  explicit ModrinthMirror(HttpsFixtureServer& server) : server_(server) {}

  // A project with an empty version list; `extra` members are merged into its record.
  void project(const std::string& id, const std::string& type,
               nlohmann::json extra = nlohmann::json::object()) {
    nlohmann::json record = {{"id", id}, {"title", "Proyecto " + id}, {"project_type", type}};
    record.update(extra);
    server_.add("/v2/project/" + id, FixtureResponse::json(record.dump()), "", kModrinthApi);
    versions_[id] = nlohmann::json::array();
    publish_list(id);
  }

  // Adds a version at the front of the project's list (the catalogue lists the newest first),
  // serves it by id and its file on the CDN; answers the version record.
  nlohmann::json version(const std::string& project_id, const std::string& version_id,
                         const MirrorVersion& v) {
    const std::string url = "https://" + std::string(kModrinthCdn) + "/data/" + project_id + "/versions/" +
                            version_id + "/" + v.filename;
    server_.add("/data/" + project_id + "/versions/" + version_id + "/" + v.filename,
                FixtureResponse::text(v.bytes), "", kModrinthCdn);
    nlohmann::json hashes = nlohmann::json::object();
    if (v.hash == "sha512") hashes["sha512"] = security::sha512_hex(v.bytes);
    if (v.hash == "sha512" || v.hash == "sha1") hashes["sha1"] = security::sha1_hex(v.bytes);
    nlohmann::json record = {
        {"id", version_id},
        {"project_id", project_id},
        {"name", "Versión " + version_id},
        {"version_number", "1.0." + version_id},
        {"game_versions", v.game_versions},
        {"loaders", v.loaders},
        {"dependencies", v.dependencies},
        {"files", {{{"url", url}, {"filename", v.filename}, {"primary", true}, {"hashes", hashes}}}}};
    server_.add("/v2/version/" + version_id, FixtureResponse::json(record.dump()), "", kModrinthApi);
    versions_[project_id].insert(versions_[project_id].begin(), record);
    publish_list(project_id);
    return record;
  }

  static nlohmann::json requires_project(const std::string& project_id) {
    return {{"dependency_type", "required"}, {"project_id", project_id}};
  }
  static nlohmann::json requires_version(const std::string& version_id) {
    return {{"dependency_type", "required"}, {"version_id", version_id}};
  }

  // The requests that reached the API host for this path.
  std::vector<RecordedRequest> api_requests(const std::string& path) const {
    std::vector<RecordedRequest> out;
    for (auto& r : server_.requests())
      if (r.host == kModrinthApi && r.path == path) out.push_back(r);
    return out;
  }
  std::size_t cdn_request_count() const {
    std::size_t n = 0;
    for (auto& r : server_.requests()) n += r.host == kModrinthCdn;
    return n;
  }

 private:
  // The version list answers like the catalogue: only the versions that carry one of the asked
  // game versions and one of the asked loaders, when the query asks for them.
  void publish_list(const std::string& id) {
    server_.route(
        "/v2/project/" + id + "/version",
        [list = versions_[id]](const RecordedRequest& request) {
          nlohmann::json filters = nlohmann::json::object();
          const std::string& query = request.query;
          for (std::size_t start = 0; start < query.size();) {
            std::size_t end = query.find('&', start);
            if (end == std::string::npos) end = query.size();
            std::string pair = query.substr(start, end - start);
            for (char& c : pair)
              if (c == '+') c = ' ';
            if (auto eq = pair.find('='); eq != std::string::npos)
              filters[percent_decode(pair.substr(0, eq))] =
                  nlohmann::json::parse(percent_decode(pair.substr(eq + 1)));
            start = end + 1;
          }
          auto matches = [&](const nlohmann::json& version, const char* key) {
            if (!filters.contains(key)) return true;
            for (const auto& wanted : filters[key])
              for (const auto& held : version[key])
                if (held == wanted) return true;
            return false;
          };
          nlohmann::json out = nlohmann::json::array();
          for (const auto& version : list)
            if (matches(version, "game_versions") && matches(version, "loaders")) out.push_back(version);
          return FixtureResponse::json(out.dump());
        },
        "", kModrinthApi);
  }

  HttpsFixtureServer& server_;
  std::map<std::string, nlohmann::json> versions_;
};

}  // namespace quarn::test
