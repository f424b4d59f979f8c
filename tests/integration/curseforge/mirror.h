#pragma once
// A small CurseForge on the loopback server: projects with their files under the API's paths,
// and the file bytes on the CDN host, each file with the SHA-1 of its bytes unless told otherwise.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "security/digest.h"
#include "support/https_fixture_server.h"

namespace quarn::test {

struct MirrorFile {
  std::string file_name;
  std::string bytes;
  std::vector<std::pair<std::uint64_t, std::uint32_t>> dependencies;  // modId, relationType
  bool downloadable = true;
  std::optional<std::string> sha1;  // empty: the bytes' own; "" : no SHA-1 entry at all
};

class CurseForgeMirror {
 public:
  explicit CurseForgeMirror(HttpsFixtureServer& server) : server_(server) {}

  // A project whose file list answers `files` (first entry first), or an empty list.
  void add_project(std::uint64_t id, const std::string& name, std::optional<std::uint32_t> class_id,
                   std::vector<MirrorFile> files, std::optional<std::string> website = std::nullopt) {
    nlohmann::json mod = {{"id", id},
                          {"name", name},
                          {"summary", name + " summary"},
                          {"downloadCount", 10 * id},
                          {"authors", {{{"name", "author-" + std::to_string(id)}}}}};
    if (class_id) mod["classId"] = *class_id;
    if (website) mod["links"] = {{"websiteUrl", *website}};
    server_.add("/v1/mods/" + std::to_string(id), FixtureResponse::json(nlohmann::json{{"data", mod}}.dump()),
                "", "api.curseforge.com");

    nlohmann::json list = nlohmann::json::array();
    std::uint64_t file_id = id * 100;
    for (const MirrorFile& file : files) {
      // As the CDN writes them: a space in a file name is %20 in the address.
      std::string escaped;
      for (char c : file.file_name) escaped += c == ' ' ? std::string("%20") : std::string(1, c);
      const std::string path = "/files/" + std::to_string(file_id) + "/" + escaped;
      nlohmann::json entry = {{"id", file_id},
                              {"modId", id},
                              {"fileName", file.file_name},
                              {"displayName", file.file_name},
                              {"hashes", nlohmann::json::array()}};
      if (file.downloadable)
        entry["downloadUrl"] = "https://edge.forgecdn.net" + path;
      else
        entry["downloadUrl"] = nullptr;
      const std::string sha1 = file.sha1.value_or(security::sha1_hex(file.bytes));
      entry["hashes"].push_back({{"value", "00112233445566778899aabbccddeeff"}, {"algo", 2}});
      if (!sha1.empty()) entry["hashes"].push_back({{"value", sha1}, {"algo", 1}});
      nlohmann::json deps = nlohmann::json::array();
      for (const auto& [mod_id, relation] : file.dependencies)
        deps.push_back({{"modId", mod_id}, {"relationType", relation}});
      entry["dependencies"] = deps;
      list.push_back(entry);
      server_.add(path, FixtureResponse::text(file.bytes), "", "edge.forgecdn.net");
      ++file_id;
    }
    server_.add("/v1/mods/" + std::to_string(id) + "/files",
                FixtureResponse::json(nlohmann::json{{"data", list}}.dump()), "", "api.curseforge.com");
  }

  // The project ids whose file lists were asked for, in order.
  std::vector<std::string> file_list_requests() const {
    std::vector<std::string> ids;
    for (const auto& r : server_.requests())
      if (r.path.starts_with("/v1/mods/") && r.path.ends_with("/files"))
        ids.push_back(r.path.substr(9, r.path.size() - 9 - 6));
    return ids;
  }

 private:
  HttpsFixtureServer& server_;
};

}  // namespace quarn::test
