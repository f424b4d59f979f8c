// Installs small game versions from the loopback mirror and looks at what lands on disk, what
// was requested and which events were sent.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "install/install.h"
#include "install/install_run.h"
#include "install/metadata.h"
#include "instances/create.h"
#include "instances/instance_state.h"
#include "integration/install/synthetic_version.h"
#include "platform/uuid.h"
#include "support/event_recorder.h"
#include "support/failing_flushes.h"
#include "support/temp_dir.h"

namespace install_test {

using namespace quarn;
using test::files_below;
using test::kVersion;
using test::slurp;
using test::SyntheticVersion;
using Json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Each test runs real installs against a loopback server and then reads the outcome in three
// places: files under data, requests kept by server, and events kept by app. The test framework
// builds a new fixture for each test, so nothing carries over between tests, while repeated
// install() calls inside one test share the same disk, server and states. Tests that repeat an
// install depend on that, and clear the recorded requests or events in between so that later
// checks see only the later run.
class InstallTest : public ::testing::Test {
 protected:
  // Requests have to be sent to the fixture server before the first install starts, so this
  // belongs here and not in the test bodies.
  void SetUp() override { app.set_network_overrides(server.network_overrides()); }

  // The loader and version go through as raw text, untouched, so a test can check how spacing and
  // case are treated, as with "fabric " and "FORGE".
  Result<std::string> install(const std::string& instance_id, const std::string& loader,
                              std::optional<std::string> loader_version = std::nullopt,
                              const std::string& version = kVersion) {
    return install::install_instance_from_texts(app, state, install_state, instance_id, version, loader,
                                                loader_version, std::nullopt);
  }

  // Percentages in the order the events were recorded. A missing "percent" makes at() throw, which
  // fails the test.
  std::vector<int> percents() const {
    std::vector<int> out;
    for (const auto& e : app.events_named("install-progress"))
      out.push_back(e.payload.at("percent").get<int>());
    return out;
  }

  // Host and path are joined without a scheme, as in "libraries.minecraft.net/mac.jar". The set
  // drops repeats, so it tells whether something was asked for, not how often.
  std::set<std::string> requested_paths() const {
    std::set<std::string> out;
    for (const auto& r : server.requests()) out.insert(r.host + r.path);
    return out;
  }

  // Shared by all instances, which is why a second instance of the same version has almost nothing
  // to download. What belongs to one instance lies under instance().
  fs::path core() const { return data.path() / "minecraft_core"; }
  fs::path instance(const std::string& instance_id) const { return data.path() / "instances" / instance_id; }

  // Declaration order matters here: mirror is built from server and app from the path of data, so
  // each must come after what it uses. Destruction runs the other way round, so app is gone before
  // data is.
  test::TempDir data;
  test::HttpsFixtureServer server;
  test::Mirror mirror{server};
  test::EventRecorder app{data.path()};
  instances::InstanceState state;
  install::InstallState install_state;  // the real installer
  std::string id = platform::new_uuid_v4();
};

TEST_F(InstallTest, VanillaInstallsExactlyTheNamedFilesInOrder) {
  SyntheticVersion v(mirror);
  auto r = install(id, "Vanilla");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, "Instancia " + id + " instalada y verificada (SHA-1).");

  // Comparing whole sets catches a stray or temporary file as well as a missing one.
  EXPECT_EQ(files_below(core()), v.core_files());
  EXPECT_EQ(slurp(core() / "versions" / kVersion / "natives" / "libgamma.so"), "gamma native");
  // sounds/b.ogg has the same bytes as sounds/a.ogg. The object is downloaded once, yet both names
  // must appear in the legacy tree.
  EXPECT_EQ(slurp(core() / "assets/virtual/legacy/sounds/b.ogg"), v.shared_asset);
  // Compared as text, so the stored profile must match byte for byte and not just parse to equal
  // JSON.
  EXPECT_EQ(slurp(core() / ("versions/" + std::string(kVersion) + "/" + kVersion + ".json")),
            v.profile.dump());
  EXPECT_FALSE(fs::exists(instance(id) / "loader_profile.json"));

  // 2 manifest, 20 client, 35..65 libraries, 65..98 assets, then the run's own final event.
  auto p = percents();
  // One event each for manifest and client, three for libraries, two for assets and one final: 1 +
  // 1 + 3 + 2 + 1 = 8. The indexes below rely on this count.
  ASSERT_EQ(p.size(), 8u);
  EXPECT_EQ(p[0], 2);
  EXPECT_EQ(p[1], 20);
  // Three library files split the 30 points from 35 to 65 into steps of 10. The multiset leaves
  // the order within the group open.
  EXPECT_EQ(std::multiset<int>(p.begin() + 2, p.begin() + 5), (std::multiset<int>{45, 55, 65}));
  // Two objects split the 33 points from 65 to 98: the first gives 81.5, reported as 82, and the
  // second 98.
  EXPECT_EQ(std::multiset<int>(p.begin() + 5, p.begin() + 7), (std::multiset<int>{82, 98}));
  auto events = app.events_named("install-progress");
  EXPECT_EQ(events[0].payload.at("phase"), "Consultando manifiesto oficial de Mojang");
  EXPECT_EQ(events[0].payload.at("currentFile"), "version_manifest_v2.json");
  EXPECT_EQ(events[1].payload.at("currentFile"), std::string(kVersion) + ".jar");
  EXPECT_EQ(events.back().payload.at("status"), "installed");
  EXPECT_EQ(events.back().payload.at("percent"), 100);
  // Events 5 and 6 are the asset events, in either order. The shared object is reported once,
  // under sounds/a.ogg, so sounds/b.ogg has no event of its own.
  std::set<std::string> asset_labels{events[5].payload.at("currentFile"),
                                     events[6].payload.at("currentFile")};
  EXPECT_EQ(asset_labels, (std::set<std::string>{"sounds/a.ogg", "lang/en.lang"}));
  for (std::size_t i = 0; i + 1 < events.size(); ++i) EXPECT_EQ(events[i].payload.at("status"), "installing");

  // The other system's library and the other system's native jar were never asked for.
  auto asked = requested_paths();
  EXPECT_FALSE(asked.count("libraries.minecraft.net/mac.jar"));
  EXPECT_FALSE(asked.count("libraries.minecraft.net/nowhere.jar"));
  // The native-only entry has no plain jar, and none was asked for.
  EXPECT_FALSE(asked.count("libraries.minecraft.net/org/example/gamma-platform/3.0/gamma-platform-3.0.jar"));
  // The beta library is fetched along with a .sha1 file, so a wrong attempt at this jar could show
  // up under either address.
  EXPECT_FALSE(
      asked.count("libraries.minecraft.net/org/example/gamma-platform/3.0/gamma-platform-3.0.jar.sha1"));
}

TEST_F(InstallTest, ASecondInstallFetchesOnlyMetadata) {
  SyntheticVersion v(mirror);
  ASSERT_TRUE(install(id, "Vanilla").ok());
  std::size_t first = server.request_count();
  EXPECT_EQ(first, 10u);  // manifest, profile, client, alpha, beta + its .sha1, natives, index, two objects
  // From here on only the two warm installs are counted, both in requests and in events.
  server.clear_requests();
  app.clear();

  // Another instance on the same version, and the first one again.
  ASSERT_TRUE(install(platform::new_uuid_v4(), "Vanilla").ok());
  ASSERT_TRUE(install(id, "Vanilla").ok());
  std::multiset<std::string> asked;
  for (const auto& r : server.requests()) asked.insert(r.path);
  // Two installs with two requests each make four. A multiset is needed because a plain set would
  // hide a repeated download. Client, profile, index, jars and objects must all come from the
  // disk.
  EXPECT_EQ(asked,
            (std::multiset<std::string>{
                "/mc/game/version_manifest_v2.json", "/mc/game/version_manifest_v2.json",
                "/net/example/beta/2.0/beta-2.0.jar.sha1", "/net/example/beta/2.0/beta-2.0.jar.sha1"}));
  EXPECT_EQ(files_below(core()), v.core_files());
  // The same event sequence as a cold install, twice.
  EXPECT_EQ(percents().size(), 16u);
}

TEST_F(InstallTest, ADamagedFileIsFetchedAgain) {
  SyntheticVersion v(mirror);
  ASSERT_TRUE(install(id, "Vanilla").ok());
  fs::path alpha = core() / "libraries/com/example/alpha/1.0/alpha-1.0.jar";
  // The temporary stream closes at the end of this statement, so the damaged bytes are on disk
  // before the next install checks them.
  std::ofstream(alpha, std::ios::trunc) << "tampered";
  // Only the named copy goes; the object stored under its hash stays, so this covers restoring the
  // legacy tree and not just downloads.
  fs::remove(core() / "assets/virtual/legacy/sounds/a.ogg");
  // Without this, alpha's request from the first install would satisfy the check below.
  server.clear_requests();
  ASSERT_TRUE(install(id, "Vanilla").ok());
  EXPECT_EQ(slurp(alpha), "alpha jar");
  EXPECT_TRUE(requested_paths().count("libraries.minecraft.net/com/example/alpha/1.0/alpha-1.0.jar"));
  EXPECT_EQ(slurp(core() / "assets/virtual/legacy/sounds/a.ogg"), v.shared_asset);
}

TEST_F(InstallTest, ACorruptedByteFailsWithoutLeavingAPartialFile) {
  SyntheticVersion v(mirror);
  std::string bad = v.shared_asset;
  // Flipping one bit keeps the length the same, so a size check could not notice the change; only
  // the hash can.
  bad[3] ^= 0x20;
  // Served after SyntheticVersion has set up the mirror, so these bytes take the place of the good
  // ones, while the address and the index still carry the original hash.
  mirror.serve("https://resources.download.minecraft.net/" + v.shared_sha1.substr(0, 2) + "/" + v.shared_sha1,
               bad);

  auto r = install(id, "Vanilla");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Hash SHA-1 inválido para sounds/a.ogg (posible archivo corrupto o manipulado).");
  auto events = app.events_named("install-progress");
  EXPECT_EQ(events.back().payload.at("status"), "error");
  EXPECT_EQ(events.back().payload.at("error"), r.error());

  // Searches the whole data directory, not just the assets, so a temporary file left anywhere
  // fails the test.
  for (const auto& e : fs::recursive_directory_iterator(data.path()))
    EXPECT_EQ(e.path().string().find(".part"), std::string::npos) << e.path();
  EXPECT_FALSE(fs::exists(core() / "assets/objects" / v.shared_sha1.substr(0, 2) / v.shared_sha1));
  // The other object of the batch was still fetched and kept whole.
  EXPECT_EQ(slurp(core() / "assets/objects" / v.other_sha1.substr(0, 2) / v.other_sha1), v.other_asset);
  // The named copies are made from the objects, so a batch with a failed object must not even
  // start the tree.
  EXPECT_FALSE(fs::exists(core() / "assets/virtual"));
}

TEST_F(InstallTest, FabricWritesItsSortedProfileAndVanillaRemovesIt) {
  SyntheticVersion v(mirror);
  std::string loader_sha1 = mirror.serve(
      "https://maven.fabricmc.net/net/fabricmc/fabric-loader/0.16.10/"
      "fabric-loader-0.16.10.jar",
      "loader jar");
  // The loader ships its own copy of alpha under the same path: that one wins.
  std::string alpha2_sha1 =
      mirror.serve("https://maven.fabricmc.net/com/example/alpha/1.0/alpha-1.0.jar", "alpha jar from fabric");
  // The beta is listed first and marked unstable, so choosing the first entry would give
  // 0.17.0-beta. The recommended version has to be the stable 0.16.10.
  Json list = Json::array({{{"loader", {{"version", "0.17.0-beta"}, {"stable", false}}}},
                           {{"loader", {{"version", "0.16.10"}, {"stable", true}}}}});
  mirror.serve(std::string("https://meta.fabricmc.net/v2/versions/loader/") + kVersion, list.dump());
  // The libraries give only a name and a base address, so the path must be worked out:
  // com.example:alpha:1.0 becomes com/example/alpha/1.0/alpha-1.0.jar. The third entry has only a
  // server download and must be passed over.
  Json fabric = {
      {"inheritsFrom", kVersion},
      {"mainClass", "net.fabricmc.loader.impl.launch.knot.KnotClient"},
      {"id", "fabric-loader-0.16.10"},
      {"libraries",
       {{{"name", "net.fabricmc:fabric-loader:0.16.10"},
         {"url", "https://maven.fabricmc.net/"},
         {"sha1", loader_sha1}},
        {{"name", "com.example:alpha:1.0"}, {"url", "https://maven.fabricmc.net/"}, {"sha1", alpha2_sha1}},
        {{"name", "server.only:thing:1.0"}, {"downloads", {{"server", 1}}}}}}};
  mirror.serve(
      std::string("https://meta.fabricmc.net/v2/versions/loader/") + kVersion + "/0.16.10/profile/json",
      fabric.dump());

  // The version text is accepted with spaces around it, and the loader in lower case.
  auto r = install(id, "fabric", "  recommended ");
  ASSERT_TRUE(r.ok()) << r.error();
  std::string written = slurp(instance(id) / "loader_profile.json");
  EXPECT_EQ(written, fabric.dump(2));
  // Only the top level has an "id" key, so these text positions show the sorted key order, and the
  // two checks after them show an indent of two spaces, not four.
  EXPECT_LT(written.find("\"id\""), written.find("\"inheritsFrom\""));
  EXPECT_LT(written.find("\"inheritsFrom\""), written.find("\"libraries\""));
  EXPECT_EQ(written.find("\n    \"id\""), std::string::npos);
  EXPECT_NE(written.find("\n  \"id\": "), std::string::npos);
  EXPECT_EQ(slurp(core() / "libraries/com/example/alpha/1.0/alpha-1.0.jar"), "alpha jar from fabric");
  EXPECT_EQ(slurp(core() / "libraries/net/fabricmc/fabric-loader/0.16.10/fabric-loader-0.16.10.jar"),
            "loader jar");
  EXPECT_FALSE(fs::exists(core() / "libraries/server"));

  // Uses the same id, so the profile written above is there to be removed.
  ASSERT_TRUE(install(id, "Vanilla").ok());
  EXPECT_FALSE(fs::exists(instance(id) / "loader_profile.json"));
}

TEST_F(InstallTest, LoaderAndVersionRefusals) {
  SyntheticVersion v(mirror);
  mirror.serve(std::string("https://meta.quiltmc.org/v3/versions/loader/") + kVersion,
               Json::array({{{"loader", {{"version", "0.30.0"}}}}}).dump());
  // The profile names 1.20.1 as its parent while the install asks for kVersion, which triggers the
  // inheritance refusal.
  mirror.serve(
      std::string("https://meta.quiltmc.org/v3/versions/loader/") + kVersion + "/0.30.0/profile/json",
      Json{{"inheritsFrom", "1.20.1"}, {"libraries", Json::array()}}.dump());
  mirror.serve(std::string("https://meta.fabricmc.net/v2/versions/loader/") + kVersion, "[]");
  mirror.serve("https://files.minecraftforge.net/net/minecraftforge/forge/promotions_slim.json",
               R"({"promos": {"1.20.1-recommended": "47.2.0"}})");

  struct Case {
    std::string version, loader;
    std::optional<std::string> loader_version;
    std::string error;
    bool started = true;  // false: refused before the installation began, so without any event
  };
  // Case is ignored in loader names but spaces are not: "FORGE" gets as far as the promotions
  // lookup, while "fabric " is refused before any event.
  const Case cases[] = {
      {"9.9.9", "Vanilla", std::nullopt, "La versión 9.9.9 no existe en el manifiesto oficial."},
      {kVersion, "Quilt", std::nullopt,
       std::string("El perfil de Quilt hereda de 1.20.1, no de ") + kVersion + "."},
      {kVersion, "Quilt", "0.29.0", std::string("Versión de Quilt 0.29.0 no disponible para ") + kVersion},
      {kVersion, "Fabric", std::nullopt, std::string("Fabric no está disponible para Minecraft ") + kVersion},
      {kVersion, "fabric ", std::nullopt, "Cargador de mods no soportado: fabric ", false},
      {kVersion, "Forge", "47.2.0+x", "Versión de Forge inválida."},
      {kVersion, "FORGE", std::nullopt, std::string("Forge no está disponible para Minecraft ") + kVersion},
  };
  for (const auto& c : cases) {
    // Keeps one case's events from being taken for those of the next.
    app.clear();
    auto r = install(id, c.loader, c.loader_version, c.version);
    ASSERT_FALSE(r.ok()) << c.loader;
    EXPECT_EQ(r.error(), c.error);
    auto events = app.events_named("install-progress");
    if (!c.started) {
      EXPECT_TRUE(events.empty()) << c.loader;
      continue;
    }
    // Must be an ASSERT, since back() on an empty vector is undefined.
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().payload.at("status"), "error");
  }
  // The unknown version failed before any version folder was made.
  EXPECT_FALSE(fs::exists(core() / "versions" / "9.9.9"));
  EXPECT_FALSE(fs::exists(instance(id) / "loader_profile.json"));
}

TEST_F(InstallTest, VersionListFromTheManifest) {
  SyntheticVersion v(mirror);
  auto client = security::build_http_client(30, app.network_overrides());
  ASSERT_TRUE(client.ok()) << client.error();
  auto list = install::fetch_minecraft_versions(**client);
  ASSERT_TRUE(list.ok()) << list.error();
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ((*list)[0].id, kVersion);
  EXPECT_EQ((*list)[0].release_time, "2024-01-01T00:00:00+00:00");
}

// The record says installed only once every file it vouches for is on the disk: a disk that
// cannot keep them leaves the instance for the repair, which then installs it.
TEST_F(InstallTest, ADiskThatCannotKeepTheFilesLeavesTheInstanceNotInstalled) {
  SyntheticVersion v(mirror);
  // The other tests install a bare id; this one needs a real instance.json whose "installed" flag
  // can be read.
  instances::CreateInstancePayload payload;
  payload.name = "Disco";
  payload.version = kVersion;
  payload.loader = instances::Loader::Vanilla;
  auto created = instances::create_instance_on_disk(app, state, payload);
  ASSERT_TRUE(created.ok()) << created.error();
  // Reads the file anew on each call, so it reports what is on disk and not what state holds in
  // memory.
  const auto installed = [&] {
    return Json::parse(slurp(instance(created->id) / "instance.json")).at("installed").get<bool>();
  };
  {
    // The failure lasts only until this block closes, so the second install below runs with
    // working flushes.
    const test::FailingFlushes failing(platform::FlushKind::Disk);
    auto r = install(created->id, "Vanilla");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(
        r.error(),
        "No se pudieron guardar en el disco los archivos de la instalación: error de lectura o escritura "
        "del disco");
  }
  EXPECT_FALSE(installed());
  EXPECT_EQ(app.events_named("install-progress").back().payload.at("status"), "error");

  auto r = install(created->id, "Vanilla");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE(installed());
}

}  // namespace

}  // namespace install_test
