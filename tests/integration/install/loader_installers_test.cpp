// Forge and NeoForge instances installed whole from the loopback mirror: the real 1.20.1 game
// profile and the real Forge and NeoForge profiles, with stand-in bytes for their files (the real
// jars are not here), the loader profile carried by an installer built at test time, and this
// machine's own Java found by the scan and running it.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "install/install_run.h"
#include "instances/instance_state.h"
#include "integration/install/fake_installer.h"
#include "integration/install/files.h"
#include "integration/install/mirror.h"
#include "integration/install/real_fixtures.h"
#include "platform/uuid.h"
#include "support/event_recorder.h"
#include "support/invoke_tool.h"
#include "support/temp_dir.h"

namespace loader_installers_test {

using namespace quarn;
using Json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

// The real 1.20.1 profile published as `id`, its files as stand-ins.
void publish_game(test::Mirror& m, Json profile, const std::string& id) {
  // The profile was passed by value, so renaming it leaves the caller's copy alone. This lets the
  // 1.20.1 profile stand for 1.21.1 in the NeoForge test.
  profile["id"] = id;
  test::stand_in(m, profile["downloads"]["client"]);
  // Every library is expected to have an artifact entry: operator[] on a mutable Json adds a null
  // for a missing key instead of failing.
  for (auto& lib : profile["libraries"]) test::stand_in(m, lib["downloads"]["artifact"]);
  // A one-icon index replaces the real one, keeping its address. Its new hash goes into the
  // profile, or the index would fail verification.
  Json index = {{"objects", {{"icons/a.png", {{"hash", m.serve_asset("asset a")}}}}}};
  profile["assetIndex"]["sha1"] = m.serve(profile["assetIndex"]["url"], index.dump());
  // Comes last, because the published profile must include all the changes made above.
  m.publish_version(id, profile);
}

// What the loader installation needs on the mirror: its profile's libraries as stand-ins, plus
// one library that its installer builds here (listed with an empty address, as the real ones
// are); the installer carrying that profile; answers the installer's spec.
struct LoaderSetup {
  // The profile as the installer carries it, with the built library added; the instance's
  // loader_profile.json is compared with it.
  Json profile;
  std::string built_path;
  // Only the downloaded libraries; the built one is kept in built_path and checked separately.
  std::vector<std::string> library_paths;
};

LoaderSetup serve_loader(test::Mirror& m, Json profile, const std::string& built_name,
                         const std::string& built_path, const std::string& installer_url) {
  LoaderSetup setup{{}, built_path, {}};
  for (auto& lib : profile["libraries"]) {
    test::stand_in(m, lib["downloads"]["artifact"]);
    setup.library_paths.push_back(lib["downloads"]["artifact"]["path"]);
  }
  const std::string built = "built by the installer for " + built_name;
  // The hash is taken from the same string the installer will write, so the file can be verified
  // although it has no address to download it from.
  profile["libraries"].push_back(
      {{"name", built_name},
       {"downloads",
        {{"artifact", {{"path", built_path}, {"url", ""}, {"sha1", security::sha1_hex(built)}}}}}});
  setup.profile = profile;
  // The last two values are the exit code and the amount of standard error text: a quiet,
  // successful run.
  const std::string jar =
      test::fake_installer_jar({profile.at("id"), profile.dump(), {{built_path, built}}, 0, 0});
  // The inner call runs first: it serves the jar and returns its SHA-1, which then becomes the
  // body of the .sha1 file next to it.
  m.serve(installer_url + ".sha1", m.serve(installer_url, jar));
  return setup;
}

void expect_loader_installed(const fs::path& data, const std::string& id, const LoaderSetup& setup) {
  const fs::path core = data / "minecraft_core";
  // Compared as parsed JSON, so key order and indentation don't matter here.
  EXPECT_EQ(Json::parse(test::slurp(data / "instances" / id / "loader_profile.json")), setup.profile);
  EXPECT_TRUE(fs::is_regular_file(core / "libraries" / setup.built_path));
  for (const auto& path : setup.library_paths)
    EXPECT_TRUE(fs::is_regular_file(core / "libraries" / path)) << path;
  EXPECT_EQ(test::slurp(core / "launcher_profiles.json"), R"({"profiles":{}})");
  // One log line counts as one run of the installer. If the log is missing, the loop reads nothing
  // and the count stays 0, which fails as surely as a second run would.
  std::ifstream log(core / "fake-installer.log");
  std::size_t runs = 0;
  for (std::string line; std::getline(log, line);) ++runs;
  EXPECT_EQ(runs, 1u);
}

}  // namespace

// Through the real dispatcher, as the front end does it: create a Forge instance, install it.
TEST(LoaderInstallers, ForgeInstanceInstallsThroughTheDispatcher) {
  auto vanilla = test::read_real_fixture("mojang/1.20.1.json");
  auto forge = test::read_real_fixture("forge/1.20.1-47.4.10.version.json");
  if (!vanilla || !forge) GTEST_SKIP() << "real fixtures (../shared/fixtures/real) are not here";
  // The installer jar is really run, so a machine without Java skips the test instead of failing
  // it.
  if (!platform::find_in_path("java")) GTEST_SKIP() << "no java on PATH";

  test::TempDir data;
  test::HttpsFixtureServer server;
  test::Mirror mirror(server);
  publish_game(mirror, *vanilla, "1.20.1");
  // Both promotions name 47.4.10, so the result doesn't depend on which of them is preferred when
  // no loader version is given.
  mirror.serve("https://files.minecraftforge.net/net/minecraftforge/forge/promotions_slim.json",
               R"({"promos": {"1.20.1-latest": "47.4.10", "1.20.1-recommended": "47.4.10"}})");
  const LoaderSetup setup =
      serve_loader(mirror, *forge, "net.minecraftforge:forge:1.20.1-47.4.10:client",
                   "net/minecraftforge/forge/1.20.1-47.4.10/forge-1.20.1-47.4.10-client.jar",
                   "https://maven.minecraftforge.net/net/minecraftforge/forge/1.20.1-47.4.10/"
                   "forge-1.20.1-47.4.10-installer.jar");

  std::vector<std::string> common = {"--data-dir", data.path().string(), "--ca-file",
                                     server.ca_file().string()};
  // The two tool runs share nothing but the data directory, so the install must find the instance
  // through what this run wrote to disk.
  test::ToolRun created = test::run_quarn_invoke([&] {
    auto args = common;
    args.insert(args.end(),
                {"create_instance",
                 Json{{"payload", {{"name", "Forja"}, {"version", "1.20.1"}, {"loader", "Forge"}}}}.dump()});
    return args;
  }());
  ASSERT_EQ(created.exit_code, 0) << created.answer();
  const std::string id = Json::parse(created.answer()).at("id");

  auto args = common;
  // Each host the install contacts needs its own redirect to the fixture server. A new download
  // host in the installer has to be added here too.
  for (const char* host :
       {"piston-meta.mojang.com", "piston-data.mojang.com", "libraries.minecraft.net",
        "resources.download.minecraft.net", "files.minecraftforge.net", "maven.minecraftforge.net"}) {
    args.push_back("--connect-to");
    args.push_back(server.connect_to(host));
  }
  args.push_back("install_minecraft_instance");
  // The null loaderVersion leaves the choice to the promotions served above.
  args.push_back(Json{
      {"instanceId", id},
      {"mcVersion", "1.20.1"},
      {"loader", "Forge"},
      {"loaderVersion", nullptr},
      {"javaPath",
       nullptr}}.dump());
  test::ToolRun installed = test::run_quarn_invoke(args);
  ASSERT_EQ(installed.exit_code, 0) << installed.answer();
  // The answer is itself a JSON string, so it is parsed before the comparison.
  EXPECT_EQ(Json::parse(installed.answer()), "Instancia " + id + " instalada y verificada (SHA-1).");

  std::vector<Json> events;
  for (const auto& line : installed.lines) {
    Json value = Json::parse(line);
    // The output also holds the final answer, which is a plain string. is_object() has to come
    // first, because value() throws on anything but an object.
    if (value.is_object() && value.value("event", "") == "install-progress")
      events.push_back(value.at("payload"));
  }
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().at("status"), "installed");
  std::vector<std::string> phases;
  for (const auto& e : events) phases.push_back(e.at("phase"));
  // Shows that the installer step was announced; its place among the other phases is left open.
  EXPECT_NE(std::find(phases.begin(), phases.end(), "Ejecutando instalador oficial Forge"), phases.end());
  expect_loader_installed(data.path(), id, setup);
  // The marker's content is the full Forge version, game version included, while its file name
  // also carries the loader's name.
  EXPECT_EQ(test::slurp(data / "minecraft_core/installers/Forge-1.20.1-47.4.10.installed"), "1.20.1-47.4.10");
  EXPECT_TRUE(
      Json::parse(test::slurp(data / "instances" / id / "instance.json")).at("installed").get<bool>());
}

TEST(LoaderInstallers, NeoForgeInstanceInstalls) {
  auto vanilla = test::read_real_fixture("mojang/1.20.1.json");
  auto neoforge = test::read_real_fixture("neoforge/21.1.228.version.json");
  if (!vanilla || !neoforge) GTEST_SKIP() << "real fixtures (../shared/fixtures/real) are not here";
  if (!platform::find_in_path("java")) GTEST_SKIP() << "no java on PATH";

  test::TempDir data;
  test::HttpsFixtureServer server;
  test::Mirror mirror(server);
  test::EventRecorder app(data.path());
  app.set_network_overrides(server.network_overrides());
  // The game version the NeoForge profile inherits from; only the loader's files matter here.
  publish_game(mirror, *vanilla, "1.21.1");
  // For 1.21.1 the choice must be 21.1.228: 21.0.167 belongs to another game line, and
  // 21.1.229-beta is newer but a beta.
  mirror.serve("https://maven.neoforged.net/releases/net/neoforged/neoforge/maven-metadata.xml",
               "<metadata><versioning><versions><version>21.0.167</version><version>21.1.228</version>"
               "<version>21.1.229-beta</version></versions></versioning></metadata>");
  const LoaderSetup setup = serve_loader(
      mirror, *neoforge, "net.neoforged:neoforge:21.1.228:client",
      "net/neoforged/neoforge/21.1.228/neoforge-21.1.228-client.jar",
      "https://maven.neoforged.net/releases/net/neoforged/neoforge/21.1.228/neoforge-21.1.228-installer.jar");

  const std::string id = platform::new_uuid_v4();
  instances::InstanceState state;
  // This variable has the same name as the namespace. The call below still compiles, because a
  // name before :: is looked up only among namespaces and types.
  install::InstallState install;
  auto r = install::install_instance_from_texts(app, state, install, id, "1.21.1", "NeoForge", std::nullopt,
                                                std::nullopt);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(app.events_named("install-progress").back().payload.at("status"), "installed");
  expect_loader_installed(data.path(), id, setup);
  // Unlike Forge's marker, this one holds no game version, since NeoForge's own version doesn't
  // include it.
  EXPECT_EQ(test::slurp(data / "minecraft_core/installers/NeoForge-21.1.228.installed"), "21.1.228");
}

}  // namespace loader_installers_test
