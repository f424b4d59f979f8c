// The Forge and NeoForge step against the loopback mirror, with an installer jar built at test
// time that the machine's real Java runs.
#include "install/official_installer.h"

#include <gtest/gtest.h>

#include <fstream>

#include "instances/instance.h"
#include "instances/paths.h"
#include "integration/install/fake_installer.h"
#include "integration/install/files.h"
#include "integration/install/mirror.h"
#include "platform/process.h"
#include "security/http_client.h"
#include "support/event_recorder.h"
#include "support/temp_dir.h"

namespace official_installer_test {

using namespace quarn;
using namespace quarn::install;
using Json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

std::string machine_java() {
  auto java = platform::find_in_path("java");
  return java ? java->string() : std::string();
}

JavaLookup no_java() {
  return [] { return Result<java::JavaStatus>(java::JavaStatus{}); };
}

JavaLookup only(const std::string& path) {
  return [path] {
    java::JavaStatus status;
    status.installations.push_back({path, 17, false, "Java 17 (Sistema)"});
    return Result<java::JavaStatus>(status);
  };
}

struct Fixture {
  test::TempDir data;
  test::HttpsFixtureServer server;
  test::Mirror mirror{server};
  test::EventRecorder app{data.path()};
  std::shared_ptr<security::HttpClient> client;
  fs::path core = data.path() / "minecraft_core";
  instances::InstanceId instance = instances::InstanceId::generate();

  Fixture() {
    app.set_network_overrides(server.network_overrides());
    client = security::build_http_client(60, app.network_overrides()).value();
    fs::create_directories(core);
  }

  // Serves the installer with its ".sha1" file beside it.
  void serve_installer(const std::string& url, const test::FakeInstallerSpec& spec) {
    const std::string sha1 = mirror.serve(url, test::fake_installer_jar(spec));
    mirror.serve(url + ".sha1", sha1);
  }

  LoaderRequest request(const std::string& game, instances::Loader loader,
                        std::optional<std::string> java_path = std::nullopt) const {
    return {instance, game, loader, core, std::nullopt, std::move(java_path)};
  }

  std::size_t installer_runs() const {
    std::ifstream log(core / "fake-installer.log");
    std::size_t lines = 0;
    for (std::string line; std::getline(log, line);) ++lines;
    return lines;
  }
};

const std::string kForgeInstaller =
    "https://maven.minecraftforge.net/net/minecraftforge/forge/1.20.1-47.2.0/"
    "forge-1.20.1-47.2.0-installer.jar";

// A profile that lists one library its installer builds here (no download address).
test::FakeInstallerSpec forge_spec(int exit_code = 0, int stderr_chars = 0) {
  const std::string built = "net/minecraftforge/forge/1.20.1-47.2.0/forge-1.20.1-47.2.0-client.jar";
  Json artifact = {{"path", built}, {"url", ""}, {"sha1", security::sha1_hex("built")}};
  Json library = {{"name", "net.minecraftforge:forge:1.20.1-47.2.0:client"},
                  {"downloads", {{"artifact", artifact}}}};
  Json profile = {{"id", "1.20.1-forge-47.2.0"},
                  {"inheritsFrom", "1.20.1"},
                  {"mainClass", "cpw.Launcher"},
                  {"libraries", Json::array({library})}};
  test::FakeInstallerSpec spec{"1.20.1-forge-47.2.0", profile.dump(), {}, exit_code, stderr_chars};
  spec.libraries.emplace_back(built, "built");
  return spec;
}

}  // namespace

TEST(OfficialInstallerRun, ForgeRunsOnceAndTheMarkerSparesTheNextRun) {
  const std::string java = machine_java();
  if (java.empty()) GTEST_SKIP() << "no java on PATH";
  Fixture f;
  f.mirror.serve("https://files.minecraftforge.net/net/minecraftforge/forge/promotions_slim.json",
                 R"({"promos": {"1.20.1-recommended": "47.2.0", "1.20.1-latest": "47.4.10"}})");
  f.serve_installer(kForgeInstaller, forge_spec());

  // The user's Java path is taken without the blanks around it; the scan is not asked.
  auto profile = run_official_installer(
      f.app, *f.client, f.request("1.20.1", instances::Loader::Forge, "  " + java + " \t"), no_java());
  ASSERT_TRUE(profile.ok()) << profile.error();
  EXPECT_EQ(*profile, Json::parse(forge_spec().version_json));

  const fs::path installers = f.core / "installers";
  EXPECT_TRUE(fs::is_regular_file(installers / "Forge-1.20.1-47.2.0-installer.jar"));
  EXPECT_EQ(test::slurp(installers / "Forge-1.20.1-47.2.0.installed"), "1.20.1-47.2.0");
  EXPECT_EQ(test::slurp(f.core / "launcher_profiles.json"), R"({"profiles":{}})");
  EXPECT_EQ(test::slurp(f.core / "versions/1.20.1-forge-47.2.0/1.20.1-forge-47.2.0.json"),
            forge_spec().version_json);
  const fs::path built =
      f.core / "libraries/net/minecraftforge/forge/1.20.1-47.2.0/forge-1.20.1-47.2.0-client.jar";
  EXPECT_EQ(test::slurp(built), "built");
  // Run in the shared game folder, with it as the target of the client installation.
  EXPECT_EQ(test::slurp(f.core / "fake-installer.log"),
            "--installClient " + f.core.string() + " | cwd=" + fs::canonical(f.core).string() + "\n");

  auto events = f.app.events_named("install-progress");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].payload.at("phase"), "Descargando instalador Forge");
  EXPECT_EQ(events[0].payload.at("percent"), 28);
  EXPECT_EQ(events[1].payload.at("phase"), "Ejecutando instalador oficial Forge");
  EXPECT_EQ(events[1].payload.at("percent"), 34);
  for (const auto& e : events) {
    EXPECT_EQ(e.payload.at("status"), "installing");
    EXPECT_EQ(e.payload.at("currentFile"), "1.20.1-47.2.0");
    EXPECT_EQ(e.payload.at("instanceId"), f.instance.text());
  }

  // Again, on a machine without any Java: the marker says the installer already ran, so neither
  // the installer nor Java is needed, and the verified jar is not fetched again.
  f.server.clear_requests();
  auto again =
      run_official_installer(f.app, *f.client, f.request("1.20.1", instances::Loader::Forge), no_java());
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(*again, *profile);
  EXPECT_EQ(f.installer_runs(), 1u);
  for (const auto& r : f.server.requests()) EXPECT_FALSE(r.path.ends_with("installer.jar")) << r.path;

  // A marker whose installer's work is gone from the shared folder does not stop a new run.
  std::ofstream(built, std::ios::binary) << "damaged";
  auto mended = run_official_installer(f.app, *f.client, f.request("1.20.1", instances::Loader::Forge, java),
                                       no_java());
  ASSERT_TRUE(mended.ok()) << mended.error();
  EXPECT_EQ(f.installer_runs(), 2u);
  EXPECT_EQ(test::slurp(built), "built");
}

// The installer's lock keeps two runs from writing the shared folder at once; where it cannot be
// had (here a folder stands in its place) the installer runs as it would without one, and says so.
TEST(OfficialInstallerRun, WithoutItsLockTheInstallerRunsAndSaysSo) {
  const std::string java = machine_java();
  if (java.empty()) GTEST_SKIP() << "no java on PATH";
  Fixture f;
  f.mirror.serve("https://files.minecraftforge.net/net/minecraftforge/forge/promotions_slim.json",
                 R"({"promos": {"1.20.1-recommended": "47.2.0"}})");
  f.serve_installer(kForgeInstaller, forge_spec());
  fs::create_directories(f.core / "installers/Forge-1.20.1-47.2.0.lock");

  testing::internal::CaptureStderr();
  auto profile = run_official_installer(f.app, *f.client, f.request("1.20.1", instances::Loader::Forge, java),
                                        no_java());
  const std::string logged = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(profile.ok()) << profile.error();
  EXPECT_EQ(f.installer_runs(), 1u);
  EXPECT_EQ(test::slurp(f.core / "installers/Forge-1.20.1-47.2.0.installed"), "1.20.1-47.2.0");
  EXPECT_NE(logged.find("Quarn Launcher: Forge 1.20.1-47.2.0 se instala sin su bloqueo: "), std::string::npos)
      << logged;
}

TEST(OfficialInstallerRun, NeoForgeFailureLeavesNoMarkerAndTheNextAttemptRunsAgain) {
  const std::string java = machine_java();
  if (java.empty()) GTEST_SKIP() << "no java on PATH";
  Fixture f;
  f.mirror.serve("https://maven.neoforged.net/releases/net/neoforged/neoforge/maven-metadata.xml",
                 "<metadata><versioning><versions><version>21.1.1-beta</version><version>21.1.228</version>"
                 "<version>21.1.229-beta</version></versions></versioning></metadata>");
  const std::string url =
      "https://maven.neoforged.net/releases/net/neoforged/neoforge/21.1.228/neoforge-21.1.228-installer.jar";
  const std::string profile = R"({"id":"neoforge-21.1.228","inheritsFrom":"1.21.1"})";
  f.serve_installer(url, {"neoforge-21.1.228", profile, {}, 1, 2000});
  const std::string own_profiles = "{\n  \"profiles\": {\"mine\": {}},\n  \"clientToken\": \"k\"\n}\n";
  std::ofstream(f.core / "launcher_profiles.json", std::ios::binary) << own_profiles;

  // The machine's scan picks the Java; the installer fails with 2,000 letters on standard error.
  auto failed =
      run_official_installer(f.app, *f.client, f.request("1.21.1", instances::Loader::NeoForge), only(java));
  ASSERT_FALSE(failed.ok());
  std::string letters;
  for (int i = 0; i < 600; ++i) letters += static_cast<char>('a' + i % 26);
  EXPECT_EQ(failed.error(), "El instalador oficial de NeoForge falló (código 1): " + letters);
  EXPECT_FALSE(fs::exists(f.core / "installers/NeoForge-21.1.228.installed"));
  EXPECT_EQ(test::slurp(f.core / "launcher_profiles.json"), own_profiles);

  // A mended installer is fetched in place of the kept one (its digest changed) and runs.
  f.serve_installer(url, {"neoforge-21.1.228", profile, {}, 0, 0});
  auto installed =
      run_official_installer(f.app, *f.client, f.request("1.21.1", instances::Loader::NeoForge), only(java));
  ASSERT_TRUE(installed.ok()) << installed.error();
  EXPECT_EQ(*installed, Json::parse(profile));
  EXPECT_EQ(f.installer_runs(), 2u);
  EXPECT_EQ(test::slurp(f.core / "installers/NeoForge-21.1.228.installed"), "21.1.228");
  EXPECT_EQ(test::slurp(f.core / "launcher_profiles.json"), own_profiles);
}

TEST(OfficialInstallerRun, JavaThatIsMissingRefusedOrCannotStart) {
  Fixture f;
  f.mirror.serve("https://files.minecraftforge.net/net/minecraftforge/forge/promotions_slim.json",
                 R"({"promos": {"1.20.1-latest": "47.2.0"}})");
  f.serve_installer(kForgeInstaller, forge_spec());
  const JavaLookup scan_fails = [] {
    return Result<java::JavaStatus>(fail("No se pudo resolver app_data_dir: x"));
  };
  struct Case {
    std::optional<std::string> user_path;
    JavaLookup lookup;
    std::string error;
  };
  const Case cases[] = {
      {std::nullopt, no_java(), kJavaRequiredForLoader},
      {std::string("   "), no_java(), kJavaRequiredForLoader},
      {std::nullopt, scan_fails, "No se pudo resolver app_data_dir: x"},
      {std::string("/opt/java\n/bin/java"), only("/usr/bin/true"), "Ruta de Java inválida."},
      {(f.data / "no-java").string(), no_java(),
       "No se pudo ejecutar Java ('" + (f.data / "no-java").string() +
           "') para instalar Forge. Configura una ruta Java válida en Ajustes: "},
  };
  for (const auto& c : cases) {
    auto got = run_official_installer(f.app, *f.client,
                                      f.request("1.20.1", instances::Loader::Forge, c.user_path), c.lookup);
    ASSERT_FALSE(got.ok());
    EXPECT_TRUE(got.error().starts_with(c.error)) << got.error();
  }
  // Nothing ran, so nothing is marked; what must be there for the installer is.
  EXPECT_FALSE(fs::exists(f.core / "installers/Forge-1.20.1-47.2.0.installed"));
  EXPECT_EQ(test::slurp(f.core / "launcher_profiles.json"), R"({"profiles":{}})");
  EXPECT_EQ(f.installer_runs(), 0u);
}

}  // namespace official_installer_test
