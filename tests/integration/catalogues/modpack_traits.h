/*
 * Offers two interchangeable structs, one per catalogue, with the same constants and methods, so
 * that a test written against those names can run on either. Calls to mod(), resource_pack(),
 * override_file() and picture() gather the pack; publish() then builds the archive from what has
 * been gathered so far, registers it on the server and returns the JSON arguments for kCommand.
 * Content added after publish() is therefore not in that archive. corrupt() and serve() change
 * only what the CDN answers for a file, not what the pack says of it.
 */
#pragma once
// Each catalogue's modpack as the shared cases see it: a pack with mods on the catalogue's CDN,
// override files in its archive and perhaps a picture, published on the loopback mirror, and the
// command that installs it into a new instance.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "curseforge/api_key.h"
#include "integration/install/synthetic_version.h"
#include "integration/modrinth/modpack_pack.h"
#include "integration/modrinth/modrinth_mirror.h"
#include "security/digest.h"
#include "support/https_fixture_server.h"
#include "support/scoped_env.h"
#include "support/zip_builder.h"

namespace quarn::test_modpack_traits {

struct ModrinthModpack {
  static constexpr const char* kCommand = "install_modrinth_modpack";
  static constexpr const char* kFailedPhase = "Error instalando modpack";
  static constexpr bool kLeavesMarker = true;
  // The pack's index lists its files: their names are judged before the instance exists.
  static constexpr bool kFilesKnownBeforeTheInstance = true;

  explicit ModrinthModpack(test::HttpsFixtureServer& server) : server_(server), mirror_(server) {}
  std::optional<std::string> unavailable() const { return std::nullopt; }

  void mod(const std::string& name, const std::string& bytes) { pack_.file("mods/" + name, bytes); }
  // A downloaded file of the pack in resourcepacks/.
  void resource_pack(const std::string& name, const std::string& bytes) {
    pack_.file("resourcepacks/" + name, bytes);
  }
  // `flags` are the entry's general-purpose bits: 0 for a name in the old PC code page.
  void override_file(const std::string& path, const std::string& bytes, std::uint16_t flags = 0x0800) {
    test::ZipItem item = test::ZipItem::stored("overrides/" + path, bytes);
    item.flags = flags;
    pack_.entries.push_back(std::move(item));
  }
  void corrupt(const std::string& name, const std::string& bytes) {
    serve(name, test::FixtureResponse::text(bytes));
  }
  // The path is fixed to mods/, so a file added with resource_pack() is not reached from here.
  void serve(const std::string& name, test::FixtureResponse response) {
    server_.add("/data/pack/mods/" + name, std::move(response), "", test::kModrinthCdn);
  }
  // The project's picture at `host` and `path`, answering `picture`.
  void picture(const std::string& host, const std::string& path, const std::string& picture) {
    server_.add(path, test::FixtureResponse::text(picture, "image/png"), "", host);
    icon_url_ = "https://" + host + path;
  }
  nlohmann::json publish() {
    // Starts as an empty object, so a pack without a picture adds no icon_url member at all.
    nlohmann::json extra = nlohmann::json::object();
    if (icon_url_) extra["icon_url"] = *icon_url_;
    mirror_.project("PACK0001", "modpack", extra);
    mirror_.version("PACK0001", "VPACK001", {"pack.mrpack", pack_.bytes(), {test::kVersion}, {"minecraft"}});
    return {{"projectId", "PACK0001"}, {"versionId", "VPACK001"}, {"javaPath", nullptr}};
  }

 private:
  // Borrowed: the server must outlive this object. It also has to stay declared above pack_, whose
  // initializer reads server_.
  test::HttpsFixtureServer& server_;
  test::ModrinthMirror mirror_;
  test::PackBuilder pack_{server_, {{"minecraft", test::kVersion}}};
  std::optional<std::string> icon_url_;
};

// The archive carries only id pairs for its mods; names, URLs and hashes come from the API
// answers. Mods are therefore kept in records_, which publish() uses twice: for the manifest and
// for the answer that describes the files.
struct CurseForgeModpack {
  static constexpr const char* kCommand = "install_curseforge_modpack";
  static constexpr const char* kFailedPhase = "Error instalando modpack CurseForge";
  static constexpr bool kLeavesMarker = false;
  // The API names the pack's files once the instance exists, before any of them is downloaded.
  static constexpr bool kFilesKnownBeforeTheInstance = false;

  explicit CurseForgeModpack(test::HttpsFixtureServer& server)
      : server_(server), key_(curseforge::kApiKeyEnvironmentVariable, "mirror-key-0123456789") {}
  // Gives the reason this catalogue cannot be tested here, or nullopt when no stored key is found.
  std::optional<std::string> unavailable() const {
    if (curseforge::read_stored_curseforge_key()) return "a CurseForge key is stored in this keyring";
    return std::nullopt;
  }

  void mod(const std::string& name, const std::string& bytes) {
    // One number serves as both mod id and file id. The first mod gets 11 and the second 12, so
    // two mods with the same name still have different paths, /files/11/a.jar and /files/12/a.jar.
    const std::uint64_t id = 11 + records_.size();
    const std::string path = "/files/" + std::to_string(id) + "/" + name;
    server_.add(path, test::FixtureResponse::text(bytes), "", kCdn);
    // The hash is taken from the bytes given here and stays as it is, which is why a file replaced
    // through corrupt() no longer matches its record.
    records_.push_back({{"id", id},
                        {"modId", id},
                        {"fileName", name},
                        {"downloadUrl", std::string("https://") + kCdn + path},
                        {"hashes", {{{"value", security::sha1_hex(bytes)}, {"algo", 1}}}}});
  }
  // Any file but a .jar goes to resourcepacks/.
  void resource_pack(const std::string& name, const std::string& bytes) { mod(name, bytes); }
  void override_file(const std::string& path, const std::string& bytes, std::uint16_t flags = 0x0800) {
    test::ZipItem item = test::ZipItem::stored("overrides/" + path, bytes);
    item.flags = flags;
    entries_.push_back(std::move(item));
  }
  void corrupt(const std::string& name, const std::string& bytes) {
    serve(name, test::FixtureResponse::text(bytes));
  }
  void serve(const std::string& name, const test::FixtureResponse& response) {
    // The lookup is by name because the path holds the id that mod() gave out. mod() has to come
    // first: with no matching record nothing is registered and no error is raised. Each record
    // with that name gets the response, so it is copied and not moved.
    for (const auto& record : records_)
      if (record["fileName"] == name)
        server_.add("/files/" + std::to_string(record["id"].get<std::uint64_t>()) + "/" + name, response, "",
                    kCdn);
  }
  void picture(const std::string& host, const std::string& path, const std::string& picture) {
    server_.add(path, test::FixtureResponse::text(picture, "image/png"), "", host);
    logo_url_ = "https://" + host + path;
  }
  nlohmann::json publish() {
    // An explicit array, so that a pack without mods writes an empty list and not null.
    nlohmann::json files = nlohmann::json::array();
    for (const auto& record : records_)
      files.push_back({{"projectID", record["modId"]}, {"fileID", record["id"]}});
    const std::string manifest = nlohmann::json{
        {"minecraft", {{"version", test::kVersion}, {"modLoaders", nlohmann::json::array()}}},
        {"files", files}}.dump();
    std::vector<test::ZipItem> items = {test::ZipItem::stored("manifest.json", manifest)};
    items.insert(items.end(), entries_.begin(), entries_.end());
    // The zip has to be final before pack_file is made, since the SHA-1 there must match the bytes
    // served.
    const std::string zip = test::build_zip(items);
    server_.add("/files/pack/pack.zip", test::FixtureResponse::text(zip), "", kCdn);
    const nlohmann::json pack_file = {
        {"id", kPackFile},
        {"modId", kProject},
        {"fileName", "pack.zip"},
        {"downloadUrl", std::string("https://") + kCdn + "/files/pack/pack.zip"},
        {"hashes", {{{"value", security::sha1_hex(zip)}, {"algo", 1}}}}};
    nlohmann::json project = {{"id", kProject}, {"name", "Pack"}};
    if (logo_url_) project["logo"] = {{"url", *logo_url_}};
    server_.add("/v1/mods/" + std::to_string(kProject),
                test::FixtureResponse::json(nlohmann::json{{"data", project}}.dump()), "", kApi);
    server_.add("/v1/mods/" + std::to_string(kProject) + "/files/" + std::to_string(kPackFile),
                test::FixtureResponse::json(nlohmann::json{{"data", pack_file}}.dump()), "", kApi);
    // One fixed answer holds the records of all mods gathered so far. With two mods, the manifest
    // lists ids 11 and 12 and this answer describes the same two.
    server_.add("/v1/mods/files", test::FixtureResponse::json(nlohmann::json{{"data", records_}}.dump()),
                "POST", kApi);
    return {{"projectId", kProject}, {"fileId", kPackFile}, {"javaPath", nullptr}};
  }

 private:
  // Mod ids count up from 11, so they stay apart from this one until the 890th mod, which would
  // get 11 + 889 = 900.
  static constexpr std::uint64_t kProject = 900;
  static constexpr std::uint64_t kPackFile = 9001;
  static constexpr const char* kApi = "api.curseforge.com";
  static constexpr const char* kCdn = "edge.forgecdn.net";
  test::HttpsFixtureServer& server_;
  test::ScopedEnv key_;
  nlohmann::json records_ = nlohmann::json::array();
  std::vector<test::ZipItem> entries_;
  std::optional<std::string> logo_url_;
};

}  // namespace quarn::test_modpack_traits
