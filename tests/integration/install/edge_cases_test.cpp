// Library resolution against the mirror, and installations of versions built to sit on the
// edges: empty libraries, asset index limits and flags, unsafe names.
#include <gtest/gtest.h>

#include "install/install_run.h"
#include "install/libraries.h"
#include "instances/instance_state.h"
#include "integration/install/synthetic_version.h"
#include "platform/uuid.h"
#include "security/http_client.h"
#include "support/event_recorder.h"
#include "support/profiles.h"

namespace edge_cases_test {

using namespace quarn;
using Json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Runs the installer inside the test process, with no dispatcher. The order of the members
// matters: mirror is built on server and app on the path of data, so both must be declared after
// what they use.
class EdgeCases : public ::testing::Test {
 protected:
  // Has to come before the first installation: the overrides are what lead the installer's
  // requests to the local server instead of the real hosts.
  void SetUp() override { app.set_network_overrides(server.network_overrides()); }

  // A version with a client jar, the given libraries and the given asset index.
  void publish(const std::string& id, const Json& libraries, const Json& index,
               const std::string& index_id = "idx") {
    std::string client_sha1 =
        mirror.serve("https://piston-data.mojang.com/v1/objects/" + id + "/client.jar", "c");
    std::string index_url = "https://piston-meta.mojang.com/v1/packages/" + id + "/index.json";
    // The profile carries the hash of exactly these bytes, so the index has to be served as the
    // same dump() that was hashed.
    std::string index_sha1 = mirror.serve(index_url, index.dump());
    Json profile = {{"id", id},
                    {"downloads",
                     {{"client",
                       {{"url", "https://piston-data.mojang.com/v1/objects/" + id + "/client.jar"},
                        {"sha1", client_sha1}}}}},
                    {"assetIndex", {{"id", index_id}, {"url", index_url}, {"sha1", index_sha1}}}};
    // A null leaves the key out of the profile altogether, which is a different input from an
    // empty array.
    if (!libraries.is_null()) profile["libraries"] = libraries;
    mirror.publish_version(id, profile);
  }

  // The tests pass fresh UUIDs without creating an instance first, so an installation here does
  // not depend on an existing record. The two nullopt arguments leave the optional choices unset.
  Result<std::string> install(const std::string& version, const std::string& instance_id) {
    return install::install_instance_from_texts(app, state, install_state, instance_id, version, "Vanilla",
                                                std::nullopt, std::nullopt);
  }

  fs::path core() const { return data.path() / "minecraft_core"; }

  test::TempDir data;
  test::HttpsFixtureServer server;
  test::Mirror mirror{server};
  test::EventRecorder app{data.path()};
  instances::InstanceState state;
  install::InstallState install_state;  // the real installer
};

TEST_F(EdgeCases, LibraryResolutionTable) {
  const std::string hash = mirror.serve("https://libraries.minecraft.net/g/a/1/a-1.jar", "a");
  std::string upper = hash;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The newline must not reach the job: the digest expected below is the bare 40 digits.
  mirror.serve("https://maven.fabricmc.net/g/a/1/a-1.jar.sha1", hash + "\n");
  // Checksum files are read under a 1024-byte cap.
  mirror.serve("https://libraries.minecraft.net/g/a/1/a-1.jar.sha1", hash + std::string(1024 - 40, ' '));
  // 40 digits and 985 spaces make 1025 bytes, one over the cap, while the file above has 984
  // spaces and just fits. The digest is valid in both, so size alone decides.
  mirror.serve("https://maven.fabricmc.net/g/c/1/c-1.jar.sha1", hash + std::string(1025 - 40, ' '));

  // A row expects one of three outcomes: a failure when error is set, success without a job when
  // none is true, and otherwise a job. With url and error both empty and none false, the row
  // expects a job whose URL is empty.
  struct Case {
    const char* what;
    Json entry;
    std::string url;    // of the job; empty with `error` or `none`
    std::string error;  // expected failure
    bool none = false;
    bool asks_checksum = false;
  };
  const std::string lib = "https://libraries.minecraft.net/";
  // Every row that yields a job leads to the same jar, so one hash and one destination serve them
  // all. The row with the upper-case digest must still give the lower-case one, and the 39-digit
  // digest must be dropped in favour of the repository's checksum file instead of failing.
  const Case cases[] = {
      {"not an object", Json::array(), "", "", true},
      {"neither artifact nor name", Json{{"url", lib}}, "", "", true},
      {"artifact without url", Json{{"downloads", {{"artifact", {{"path", "g/a/1/a-1.jar"}}}}}}, "",
       "Librería sin URL de descarga."},
      {"artifact without path or name",
       Json{{"downloads", {{"artifact", {{"url", lib + "x.jar"}, {"sha1", hash}}}}}}, "",
       "Librería sin nombre Maven."},
      {"artifact path from the name",
       Json{{"name", "g:a:1"},
            {"downloads", {{"artifact", {{"url", lib + "g/a/1/a-1.jar"}, {"sha1", upper}}}}}},
       lib + "g/a/1/a-1.jar", ""},
      {"unsafe artifact path",
       Json{{"downloads", {{"artifact", {{"url", lib + "x.jar"}, {"path", "../x.jar"}, {"sha1", hash}}}}}},
       "", "Segmento de ruta no permitido: ../x.jar"},
      {"empty artifact url still plans a job",
       Json{{"downloads", {{"artifact", {{"url", ""}, {"path", "g/a/1/a-1.jar"}, {"sha1", hash}}}}}}, "", ""},
      {"Maven form against the default repository", Json{{"name", "g:a:1"}, {"sha1", hash}},
       lib + "g/a/1/a-1.jar", ""},
      {"repository with two trailing slashes",
       Json{{"name", "g:a:1"}, {"url", "https://maven.fabricmc.net//"}},
       "https://maven.fabricmc.net/g/a/1/a-1.jar", "", false, true},
      {"39-digit digest asks the repository",
       Json{{"name", "g:a:1"}, {"url", "https://maven.fabricmc.net/"}, {"sha1", hash.substr(1)}},
       "https://maven.fabricmc.net/g/a/1/a-1.jar", "", false, true},
      {"repository on a host that is not allowed", Json{{"name", "g:a:1"}, {"url", "https://evil.example/"}},
       "", "Origen remoto no autorizado: evil.example"},
      {"missing checksum file", Json{{"name", "g:b:1"}, {"url", "https://maven.fabricmc.net/"}}, "",
       "El servidor remoto devolvió HTTP 404 Not Found"},
      {"bad coordinate", Json{{"name", "g:b"}}, "", "Coordenada Maven inválida: g:b"},
      {"checksum file of exactly 1024 bytes", Json{{"name", "g:a:1"}}, lib + "g/a/1/a-1.jar", "", false,
       true},
      {"checksum file of 1025 bytes", Json{{"name", "g:c:1"}, {"url", "https://maven.fabricmc.net/"}}, "",
       "La respuesta supera el tamaño máximo permitido."},
  };
  auto client = security::build_http_client(30, app.network_overrides());
  ASSERT_TRUE(client.ok()) << client.error();
  for (const auto& c : cases) {
    // Cleared for each row, so that the count at the end of the loop belongs to this entry alone.
    server.clear_requests();
    auto r = install::resolve_library_download(test::library_of(c.entry), data / "libraries", **client);
    if (!c.error.empty()) {
      ASSERT_FALSE(r.ok()) << c.what;
      EXPECT_EQ(r.error(), c.error) << c.what;
      continue;
    }
    ASSERT_TRUE(r.ok()) << c.what << ": " << r.error();
    if (c.none) {
      // Success with an empty optional means the entry is skipped, which is distinct from a
      // failure that would stop the installation.
      EXPECT_FALSE(r->has_value()) << c.what;
      continue;
    }
    ASSERT_TRUE(r->has_value()) << c.what;
    // The first star opens the Result and the second the optional; both were asserted just above.
    const auto& job = **r;
    EXPECT_EQ(job.url, c.url) << c.what;
    EXPECT_EQ(job.sha1, hash) << c.what;
    EXPECT_EQ(job.destination, data / "libraries" / "g/a/1/a-1.jar") << c.what;
    // Resolving only plans the download: the one request allowed is for the .sha1 file, and an
    // entry with a usable digest of its own makes none.
    EXPECT_EQ(server.request_count(), c.asks_checksum ? 1u : 0u) << c.what;
  }
}

TEST_F(EdgeCases, NoLibrariesMeansOneEventAtSixtyFiveAndNoNatives) {
  publish("bare", nullptr, Json{{"objects", Json::object()}});
  std::string id = platform::new_uuid_v4();
  ASSERT_TRUE(install("bare", id).ok());
  std::vector<std::pair<int, std::string>> seen;
  for (const auto& e : app.events_named("install-progress"))
    seen.emplace_back(e.payload.at("percent").get<int>(), e.payload.at("currentFile").get<std::string>());
  // The whole sequence is compared, so an extra, missing or reordered event fails. With no
  // libraries and no assets, 65 and 98 are still reported once each, with an empty file name.
  EXPECT_EQ(seen, (std::vector<std::pair<int, std::string>>{
                      {2, "version_manifest_v2.json"}, {20, "bare.jar"}, {65, ""}, {98, ""}, {100, ""}}));
  EXPECT_FALSE(fs::exists(core() / "versions/bare/natives"));
}

TEST_F(EdgeCases, AssetIndexLimitsAndFlags) {
  std::string sha1 = mirror.serve_asset("one object for many names");
  Json full = Json::object();
  // All the names share one hash, so the index reaches 100,000 entries while the mirror holds a
  // single object. This count is still accepted; one more is refused below.
  for (int i = 0; i < 100'000; ++i) full["n/" + std::to_string(i)] = {{"hash", sha1}};
  publish("full", nullptr, Json{{"objects", full}, {"virtual", "true"}});
  ASSERT_TRUE(install("full", platform::new_uuid_v4()).ok());
  EXPECT_FALSE(fs::exists(core() / "assets/virtual"));  // a text "true" is not the flag

  Json over = full;
  over["n/extra"] = {{"hash", sha1}};
  publish("over", nullptr, Json{{"objects", over}});
  // The first installation left the shared object on disk. Without removing it, a late limit check
  // could find the object there and make no request, and the loop below would prove nothing.
  fs::remove_all(core() / "assets/objects");
  server.clear_requests();
  auto r = install("over", platform::new_uuid_v4());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "El índice de recursos supera el límite de seguridad.");
  // The refusal has to come before any asset is asked for, not after part of them has been
  // downloaded.
  for (const auto& req : server.requests()) EXPECT_NE(req.host, "resources.download.minecraft.net");

  // An empty error marks an index that must install. The second hash has 39 digits, and its
  // message names the asset it belongs to.
  const std::pair<Json, std::string> broken[] = {
      {Json{{"a", {{"size", 1}}}}, "Recurso sin hash SHA-1."},
      {Json{{"a", {{"hash", sha1.substr(1)}}}}, "Hash SHA-1 de recurso inválido: a"},
      {Json{{"../up", {{"hash", sha1}}}}, ""},  // accepted until a copy would be made
  };
  int n = 0;
  for (const auto& [objects, error] : broken) {
    // Gives broken0, broken1 and broken2, so each index is published under a version and URLs of
    // its own.
    std::string v = "broken" + std::to_string(n++);
    publish(v, nullptr, Json{{"objects", objects}});
    auto result = install(v, platform::new_uuid_v4());
    if (error.empty()) {
      EXPECT_TRUE(result.ok()) << result.error();
    } else {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error(), error);
    }
  }
}

TEST_F(EdgeCases, ResourcesCopiesAndUnsafeNames) {
  std::string a = mirror.serve_asset("icon bytes");
  // The two flags ask for separate copies of one object: map_to_resources puts it in the
  // instance's resources folder, and virtual in a folder of the core named after the index id,
  // here pre-1.6.
  publish("res", nullptr,
          Json{{"map_to_resources", true},
               {"virtual", true},
               {"objects", {{"icons/icon_16x16.png", {{"hash", a}}}}}},
          "pre-1.6");
  std::string id = platform::new_uuid_v4();
  ASSERT_TRUE(install("res", id).ok());
  EXPECT_EQ(test::slurp(data.path() / "instances" / id / "resources/icons/icon_16x16.png"), "icon bytes");
  EXPECT_EQ(test::slurp(core() / "assets/virtual/pre-1.6/icons/icon_16x16.png"), "icon bytes");

  // The virtual flag is what makes the name matter, since it calls for a copy under that name. The
  // index id is the default idx.
  publish("evil", nullptr, Json{{"virtual", true}, {"objects", {{"../../escape.txt", {{"hash", a}}}}}});
  auto r = install("evil", id);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Segmento de ruta no permitido: ../../escape.txt");
  EXPECT_FALSE(fs::exists(core() / "escape.txt"));
  // This is where a plain join would land: assets/virtual/idx/../../escape.txt comes out as
  // assets/escape.txt. The check before it covers one folder further up.
  EXPECT_FALSE(fs::exists(core() / "assets/escape.txt"));

  // With no objects at all, the index id is the only unsafe name left, so the failure can come
  // from nothing else.
  publish("badindex", nullptr, Json{{"objects", Json::object()}}, "../indexes-out");
  auto bad = install("badindex", id);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "Segmento de ruta no permitido: ../indexes-out");
}

TEST_F(EdgeCases, NativesAreRebuiltOnEveryInstall) {
  std::string jar = test::zip_bytes({{"libfresh.so", "fresh"}});
  std::string jar_sha1 = mirror.serve("https://libraries.minecraft.net/n/n/1/n-1-natives-linux.jar", jar);
  // The library has a native classifier and no ordinary artifact, so its only jar is the one to
  // unpack.
  Json libraries = Json::array({{{"name", "n:n:1"},
                                 {"natives", {{"linux", "natives-linux"}}},
                                 {"downloads",
                                  {{"classifiers",
                                    {{"natives-linux",
                                      {{"url", "https://libraries.minecraft.net/n/n/1/n-1-natives-linux.jar"},
                                       {"path", "n/n/1/n-1-natives-linux.jar"},
                                       {"sha1", jar_sha1}}}}}}}}});
  publish("nat", libraries, Json{{"objects", Json::object()}});
  std::string id = platform::new_uuid_v4();
  ASSERT_TRUE(install("nat", id).ok());
  // Planted between two installations of the same version. The temporary stream closes at the end
  // of the statement, so the file is complete before the second one starts.
  std::ofstream(core() / "versions/nat/natives/stale.so") << "old";
  ASSERT_TRUE(install("nat", id).ok());
  // Exact equality proves both halves: the stale file is gone and the library from the jar is
  // there again.
  EXPECT_EQ(test::files_below(core() / "versions/nat/natives"), (std::set<std::string>{"libfresh.so"}));
}

}  // namespace

}  // namespace edge_cases_test
