#include "install/version_profile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "install/rules.h"
#include "support/temp_dir.h"

namespace version_profile_test {

using namespace quarn;
using namespace quarn::install;

namespace {

std::size_t allowed_here(const LaunchArguments& arguments) {
  std::size_t values = 0;
  if (arguments)
    for (const auto& argument : *arguments)
      if (argument && rules_allow(argument->rules)) values += argument->values.size();
  return values;
}

std::size_t allowed_here(const VersionProfile& profile) {
  std::size_t count = 0;
  for (const ProfileLibrary* entry : profile.library_entries()) count += rules_allow(entry->rules);
  return count;
}

}  // namespace

// The profiles as their makers publish them: the game's own, and those of each loader. The
// installer descriptions of Fabric and Quilt are no profiles (their main class and libraries are
// given per side), yet a loader profile of that form must not stop a launch that can go on without it.
TEST(VersionProfile, ReadsEveryRealProfile) {
  const std::filesystem::path dir = test::real_fixtures_dir();
  if (dir.empty()) GTEST_SKIP() << "the real fixtures are not beside the checkout";
  struct Case {
    const char* file;
    const char* main_class;  // "" when there is none
    const char* inherits_from;
    std::size_t libraries, libraries_here;
    std::size_t game_arguments_here, jvm_arguments_here;
    std::uint32_t java;  // 0 when not stated
    const char* asset_index;
    bool client;
  };
  const Case cases[] = {
      {"mojang/1.20.1.json", "net.minecraft.client.main.Main", "", 88, 52, 22, 8, 17, "5", true},
      {"fabric/fabric-loader-0.16.10-1.20.1.profile.json", "net.fabricmc.loader.impl.launch.knot.KnotClient",
       "1.20.1", 8, 8, 0, 1, 0, "", false},
      {"forge/1.20.1-47.4.10.version.json", "cpw.mods.bootstraplauncher.BootstrapLauncher", "1.20.1", 29, 29,
       10, 16, 0, "", false},
      {"neoforge/21.1.228.version.json", "cpw.mods.bootstraplauncher.BootstrapLauncher", "1.21.1", 47, 47, 10,
       15, 0, "", false},
      {"quilt/loader-0.30.0.installer.json", "", "", 0, 0, 0, 0, 0, "", false},
      {"fabric/loader-0.16.10.installer.json", "", "", 0, 0, 0, 0, 0, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    std::ifstream in(dir / c.file, std::ios::binary);
    ASSERT_TRUE(in) << "missing fixture";
    const std::string text(std::istreambuf_iterator<char>(in), {});
    auto read = read_version_profile_text(text);
    ASSERT_TRUE(read) << read.error();
    const VersionProfile& p = *read;
    EXPECT_EQ(p.main_class.value_or(""), c.main_class);
    EXPECT_EQ(p.inherits_from.value_or(""), c.inherits_from);
    EXPECT_EQ(p.library_entries().size(), c.libraries);
    EXPECT_EQ(allowed_here(p), c.libraries_here);
    EXPECT_EQ(allowed_here(p.arguments ? p.arguments->game : LaunchArguments{}), c.game_arguments_here);
    EXPECT_EQ(allowed_here(p.arguments ? p.arguments->jvm : LaunchArguments{}), c.jvm_arguments_here);
    EXPECT_EQ(p.java_version && p.java_version->major_version ? *p.java_version->major_version : 0u, c.java);
    EXPECT_EQ(p.asset_index && p.asset_index->id ? *p.asset_index->id : "", c.asset_index);
    const bool client =
        p.downloads && p.downloads->client && p.downloads->client->url && p.downloads->client->sha1;
    EXPECT_EQ(client, c.client);
    // Every library of a real profile names its Maven coordinate, and every download it names
    // has an address.
    for (const ProfileLibrary* entry : p.library_entries()) {
      EXPECT_TRUE(entry->name.has_value());
      if (const ProfileFile* artifact = entry->artifact()) {
        EXPECT_TRUE(artifact->url.has_value()) << *entry->name;
      }
    }
  }
}

// The form of profiles before the argument lists: one argument text, native jars per system
// under classifiers, and prefixes their extraction leaves out.
TEST(VersionProfile, ReadsTheOlderForm) {
  auto read = read_version_profile_text(R"({
    "id": "1.7.10", "mainClass": "net.minecraft.client.main.Main", "assets": "1.7.10",
    "minecraftArguments": "--username ${auth_player_name} --version ${version_name}",
    "libraries": [
      {"name": "org.lwjgl.lwjgl:lwjgl-platform:2.9.1",
       "natives": {"linux": "natives-linux", "windows": "natives-windows-${arch}"},
       "extract": {"exclude": ["META-INF/"]},
       "downloads": {"classifiers": {"natives-linux": {"path": "l.jar", "url": "https://x/l.jar", "sha1": "ab"}}},
       "rules": [{"action": "allow"}, {"action": "disallow", "os": {"name": "osx"}}]},
      {"name": "java3d:vecmath:1.3.1", "downloads": {"artifact": {"path": "v.jar", "url": "https://x/v.jar"}}}
    ]
  })");
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read->minecraft_arguments, "--username ${auth_player_name} --version ${version_name}");
  const auto libraries = read->library_entries();
  ASSERT_EQ(libraries.size(), 2u);
  const ProfileLibrary& natives = *libraries[0];
  EXPECT_TRUE(rules_allow(natives.rules));
  EXPECT_EQ(natives.artifact(), nullptr);
  EXPECT_EQ(*natives.natives->at("linux"), "natives-linux");
  EXPECT_EQ(*natives.downloads->classifiers->at("natives-linux")->path, "l.jar");
  EXPECT_EQ(*natives.extract->exclude->at(0), "META-INF/");
  EXPECT_EQ(*libraries[1]->artifact()->url, "https://x/v.jar");
  EXPECT_FALSE(libraries[1]->artifact()->sha1.has_value());
}

// What a profile holds of another kind than this launcher reads is taken as absent, as is a
// profile that is no object; a text that is no JSON, or names one member twice, is refused with
// the reader's description of the fault.
TEST(VersionProfile, OtherKindsReadAsAbsentAndBrokenTextsAreRefused) {
  for (const char* text : {R"([1, 2])", R"("profile")", R"(null)",
                           R"({"mainClass": 5, "libraries": {"a": 1}, "javaVersion": {"majorVersion": -17},
                               "arguments": {"game": "--demo"}, "assetIndex": [], "inheritsFrom": null})"}) {
    auto read = read_version_profile_text(text);
    ASSERT_TRUE(read) << text << ": " << read.error();
    EXPECT_FALSE(read->main_class || read->libraries ||
                 (read->java_version && read->java_version->major_version) ||
                 (read->arguments && read->arguments->game) || read->asset_index || read->inherits_from)
        << text;
  }

  auto mixed = read_version_profile_text(R"({"libraries": [5, {"name": "a:b:1", "downloads": 7,
      "rules": [{"action": "allow", "os": "linux"}, "x"]}, null],
      "arguments": {"jvm": [1, {"value": ["-Da", 2, "-Db"]}, {"value": {"x": 1}}, "-Dc"]}})");
  ASSERT_TRUE(mixed) << mixed.error();
  const auto libraries = mixed->library_entries();
  ASSERT_EQ(libraries.size(), 1u);
  EXPECT_TRUE(libraries[0]->downloads.other_kind);  // present, so not a library to fetch by name alone
  EXPECT_FALSE(rules_allow(libraries[0]->rules));   // a rule that is no object disallows
  const auto& jvm = *mixed->arguments->jvm;
  ASSERT_EQ(jvm.size(), 4u);
  EXPECT_FALSE(jvm[0].has_value());
  EXPECT_EQ(jvm[1]->values, (std::vector<std::string>{"-Da", "-Db"}));
  EXPECT_TRUE(jvm[2]->values.empty());
  EXPECT_EQ(jvm[3]->values, std::vector<std::string>{"-Dc"});

  struct Broken {
    const char* text;
    const char* error;
  };
  const Broken broken[] = {
      {R"({"mainClass": "a", "mainClass": "b"})", "duplicate field `mainClass` at line 1 column 20"},
      {R"({"libraries": [{"name": "a:b:1", "name": "a:b:2"}]})",
       "duplicate field `name` at line 1 column 34"},
      {R"({"downloads": {"client": {"url": "u", "url": "v"}}})", "duplicate field `url` at line 1 column 39"},
      {R"({"libraries": [{"natives": {"linux": "a", "linux": "b"}}]})",
       "duplicate key `linux` at line 1 column 43"},
      {R"({"mainClass": "M"} {})", "trailing characters at line 1 column 20"},
      {R"({"libraries": [)", "EOF while parsing a list at line 1 column 16"},
  };
  for (const auto& b : broken) {
    auto read = read_version_profile_text(b.text);
    ASSERT_FALSE(read) << b.text;
    EXPECT_EQ(read.error(), b.error) << b.text;
  }
}

}  // namespace version_profile_test
