// The real 1.20.1 profile and the real Fabric profile for it, served from the loopback mirror.
// Their file digests are swapped for those of stand-in bytes (the real jars are not here); every
// other member stays as published.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>

#include "install/commands.h"
#include "install/install_run.h"
#include "instances/instance_state.h"
#include "integration/install/files.h"
#include "integration/install/mirror.h"
#include "integration/install/real_fixtures.h"
#include "platform/uuid.h"
#include "support/event_recorder.h"
#include "support/temp_dir.h"

namespace real_profiles_test {

using namespace quarn;
using Json = nlohmann::json;
namespace fs = std::filesystem;

// Installs through `install_instance_from_texts` and compares everything below the shared folder
// with a set gathered while the files are served. Both loops add a path where they register the
// file, so a changed library list in the fixtures needs no edit there.
TEST(RealProfiles, Minecraft1201WithFabric) {
  auto vanilla = test::read_real_fixture("mojang/1.20.1.json");
  auto fabric = test::read_real_fixture("fabric/fabric-loader-0.16.10-1.20.1.profile.json");
  auto loaders = test::read_real_fixture("fabric/meta-v2-versions-loader.json");
  if (!vanilla || !fabric || !loaders) GTEST_SKIP() << "real fixtures (../shared/fixtures/real) are not here";

  // The mirror keeps a reference to the server, so the server is declared first. The overrides
  // must be set before the installation starts, since they lead the real host names to the
  // loopback server.
  test::TempDir data;
  test::HttpsFixtureServer server;
  test::Mirror mirror(server);
  test::EventRecorder app(data.path());
  app.set_network_overrides(server.network_overrides());

  Json profile = *vanilla;
  // `stand_in` writes the new digest into this copy of the profile. Every such change has to come
  // before `publish_version`, which hashes the text it serves.
  test::stand_in(mirror, profile["downloads"]["client"]);
  std::set<std::string> expected;
  for (auto& lib : profile["libraries"]) {
    // Libraries for other systems are served too, so only the installer's reading of the rules
    // keeps them out of the folder.
    test::stand_in(mirror, lib["downloads"]["artifact"]);
    // Looks at the first rule alone and takes it as an allowing one that names a system. A library
    // without rules counts for every system.
    bool for_here = !lib.contains("rules") || lib["rules"][0]["os"]["name"] == "linux";
    if (for_here) expected.insert("libraries/" + lib["downloads"]["artifact"]["path"].get<std::string>());
  }
  std::string a = mirror.serve_asset("asset a"), b = mirror.serve_asset("asset b");
  Json index = {{"objects", {{"minecraft/sounds/a.ogg", {{"hash", a}}}, {"icons/b.png", {{"hash", b}}}}}};
  // The index keeps its published address but gets a new digest, which must be in the profile
  // before the profile itself is hashed.
  profile["assetIndex"]["sha1"] = mirror.serve(profile["assetIndex"]["url"], index.dump());
  mirror.publish_version("1.20.1", profile);

  // The service's list for one game version wraps each loader build in `loader`.
  Json list = Json::array();
  for (const auto& build : *loaders)
    list.push_back({{"loader", build}, {"intermediary", {{"version", "1.20.1"}}}});
  mirror.serve("https://meta.fabricmc.net/v2/versions/loader/1.20.1", list.dump());
  Json loader_profile = *fabric;
  // Flipped before it is tested, so the first, third and fifth libraries lose their digest and the
  // ones between keep theirs.
  bool drop = false;
  for (auto& lib : loader_profile["libraries"]) {
    std::string base = lib.at("url");
    std::string rel = lib.at("name").get<std::string>();
    // group:artifact:version -> Maven path, written out here independently of the installer.
    auto c1 = rel.find(':'), c2 = rel.find(':', c1 + 1);
    // For net.fabricmc:fabric-loader:0.16.10 the colons are at 12 and 26, which gives
    // net/fabricmc/fabric-loader/0.16.10/fabric-loader-0.16.10.jar. Only the dots of the group
    // become slashes.
    std::string group = rel.substr(0, c1), artifact = rel.substr(c1 + 1, c2 - c1 - 1),
                version = rel.substr(c2 + 1);
    std::replace(group.begin(), group.end(), '.', '/');
    std::string path = group + "/" + artifact + "/" + version + "/" + artifact + "-" + version + ".jar";
    // The two parts are joined as they are, so the library's `url` has to end in a slash.
    std::string sha1 = mirror.serve(base + path, "stand-in for " + path);
    // Half of them declare no digest and are checked against the repository's .sha1 file.
    if ((drop = !drop)) {
      lib.erase("sha1");
      mirror.serve(base + path + ".sha1", sha1);
    } else {
      lib["sha1"] = sha1;
    }
    expected.insert("libraries/" + path);
  }
  mirror.serve("https://meta.fabricmc.net/v2/versions/loader/1.20.1/0.16.10/profile/json",
               loader_profile.dump());

  std::string id = platform::new_uuid_v4();
  instances::InstanceState state;
  install::InstallState install;
  auto r = install::install_instance_from_texts(app, state, install, id, "1.20.1", "Fabric", "0.16.10",
                                                std::nullopt);
  ASSERT_TRUE(r.ok()) << r.error();

  expected.insert({"versions/1.20.1/1.20.1.json", "versions/1.20.1/1.20.1.jar", "assets/indexes/5.json",
                   "assets/objects/" + a.substr(0, 2) + "/" + a,
                   "assets/objects/" + b.substr(0, 2) + "/" + b});
  fs::path core = data.path() / "minecraft_core";
  // Equality of whole sets: a missing file fails the test, and so does a leftover temporary or a
  // library meant for another system.
  EXPECT_EQ(test::files_below(core), expected);
  // These three check the expected set itself, so a rule misread in the same way here and in the
  // installer cannot pass unnoticed.
  EXPECT_TRUE(expected.count("libraries/org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-linux.jar"));
  EXPECT_FALSE(expected.count("libraries/org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-windows.jar"));
  EXPECT_FALSE(expected.count("libraries/ca/weblite/java-objc-bridge/1.1/java-objc-bridge-1.1.jar"));
  // This layout has no `natives` members, so no natives folder.
  EXPECT_FALSE(fs::exists(core / "versions/1.20.1/natives"));

  std::ifstream in(data.path() / "instances" / id / "loader_profile.json", std::ios::binary);
  std::string written(std::istreambuf_iterator<char>(in), {});
  // The instance's copy is the served profile indented by two spaces. Libraries that came without
  // a digest are still without one in it.
  EXPECT_EQ(written, loader_profile.dump(2));
  auto events = app.events_named("install-progress");
  EXPECT_EQ(events.back().payload.at("status"), "installed");
}

}  // namespace real_profiles_test
