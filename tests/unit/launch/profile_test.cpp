/*
 * Checks how a version profile and an optional loader profile become a class path, a Java
 * requirement and a set of launch values. Each test builds its profiles as JSON and lays small
 * real files in a temporary directory, because the code under test looks at the disk as well as at
 * the JSON. Core does this for the class path tests: it creates the jars, then turns the resulting
 * paths into short names that can be compared. The remaining tests write profiles straight to disk
 * or pass plain paths, and compare the Spanish error texts word for word or by their opening.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "launch/launch_profile.h"
#include "support/profiles.h"
#include "support/temp_dir.h"

namespace profile_test {

using namespace quarn;
using namespace quarn::launch;
using Json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Parent directories are made first because opening a stream does not create them. Binary mode
// keeps deliberately malformed bytes as given, and the unnamed stream closes at the end of its
// statement, so a read on the next line sees the whole file.
void write(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

Json lib(const std::string& name) {
  return {{"name", name}};
}
// The path sits at downloads.artifact.path, the place from which library_jar_path is expected to
// take it.
Json lib_at(const std::string& name, const std::string& path) {
  return {{"name", name}, {"downloads", {{"artifact", {{"path", path}}}}}};
}

// Shared game files with the jars of the given Maven names (or paths) present on disk.
struct Core {
  // Must stay the first member: libraries and client are initialised from it, in declaration
  // order.
  test::TempDir dir;
  fs::path libraries = dir / "libraries";
  fs::path client = dir / "versions/1.0/1.0.jar";

  // The jar names are relative to libraries. The client jar is written every time, so a test names
  // library jars only.
  explicit Core(std::initializer_list<std::string> jars) {
    write(client, "client");
    for (const auto& rel : jars) write(libraries / rel, "jar");
  }
  // Swaps the client jar for the word CLIENT and makes every other path relative to libraries, so
  // that expected lists do not depend on where the temporary directory lies. Order is kept, since
  // order is part of what the tests check.
  std::vector<std::string> classpath(const Json& version, const Json* loader = nullptr) const {
    std::vector<std::string> out;
    for (const auto& p : paths(version, loader))
      out.push_back(p == client ? "CLIENT" : fs::relative(p, libraries).string());
    return out;
  }
  std::vector<fs::path> paths(const Json& version, const Json* loader) const {
    // Built from an empty object when there is no loader, but then not passed on: build_classpath
    // gets a null pointer, which is a different case from a loader profile without libraries. The
    // local must outlive the call because only its address is handed over.
    const VersionProfile loader_profile = test::profile_of(loader ? *loader : Json::object());
    return build_classpath(test::profile_of(version), loader ? &loader_profile : nullptr, libraries, client);
  }
};

}  // namespace

// The colon after the artifact stays even without a classifier, so a:b:1@jar gives "a:b:" and
// cannot equal the key of a natives jar. The part from @ on is dropped, as is the version. A name
// of fewer than three parts, a name that is no text and an entry that is no object give no key.
TEST(LibraryKey, IsGroupArtifactAndClassifierWithoutTheVersion) {
  struct Case {
    Json entry;
    std::optional<std::string> key;
  } cases[] = {
      {lib("org.lwjgl:lwjgl:3.3.1"), "org.lwjgl:lwjgl:"},
      {lib("org.lwjgl:lwjgl:3.3.1:natives-linux"), "org.lwjgl:lwjgl:natives-linux"},
      {lib("org.lwjgl:lwjgl:3.3.1:natives-linux@zip"), "org.lwjgl:lwjgl:natives-linux"},
      {lib("a:b:1@jar"), "a:b:"},
      {lib("a:b"), std::nullopt},
      {Json{{"name", 5}}, std::nullopt},
      {Json::array(), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(library_key(test::library_of(c.entry)), c.key) << c.entry.dump();
}

// A download path that climbs upwards or is absolute is passed over, and the path is built from
// the Maven name: a.c:b:1 becomes a/c/b/1/b-1.jar, with the dots of the group turned into folders.
// The path of a classifier download is not taken for the main jar. With neither a usable path nor
// a usable name there is no result, and an artifact called ".." counts as unusable.
TEST(LibraryJarPath, TakesTheSafeDownloadPathElseTheMavenName) {
  const fs::path libs = "/core/libraries";
  struct Case {
    Json entry;
    std::optional<fs::path> path;
  } cases[] = {
      {lib_at("a:b:1", "x/y/b.jar"), libs / "x/y/b.jar"},
      {lib_at("a.c:b:1", "../../escape.jar"), libs / "a/c/b/1/b-1.jar"},
      {lib_at("a:b:1:natives-linux", "/abs.jar"), libs / "a/b/1/b-1-natives-linux.jar"},
      {lib("a:b:1@zip"), libs / "a/b/1/b-1.zip"},
      {Json{{"name", "a:b:1"}, {"downloads", {{"classifiers", {{"natives-linux", {{"path", "n.jar"}}}}}}}},
       libs / "a/b/1/b-1.jar"},
      {lib("a:b"), std::nullopt},
      {lib("a:..:1"), std::nullopt},
      {Json{{"downloads", {{"artifact", {{"path", "..\\x.jar"}}}}}}, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(library_jar_path(test::library_of(c.entry), libs), c.path) << c.entry.dump();
}

TEST(Classpath, LoaderLibrariesComeFirstAndHideOfficialOnesOfTheSameKey) {
  // The native jar is put on disk on purpose: its absence from the result then comes from its
  // Windows-only rule and not from a missing file. Both asm versions exist for the same reason, so
  // that only the shared key can drop 9.5.
  Core core({"org/ow2/asm/asm/9.6/asm-9.6.jar", "org/ow2/asm/asm/9.5/asm-9.5.jar", "a/b/1/b-1.jar",
             "a/b/2/b-2.jar", "f/loader/1/loader-1.jar", "n/native/1/native-1.jar"});
  const Json loader = {{"libraries", Json::array({lib("f:loader:1"), lib("org.ow2.asm:asm:9.6"),
                                                  // same jar twice: once on the class path
                                                  lib_at("x:y:1", "f/loader/1/loader-1.jar")})}};
  const Json version = {
      {"libraries",
       Json::array({
           lib("org.ow2.asm:asm:9.5"),  // hidden by the loader's 9.6
           lib("a:b:1"),
           lib("a:b:2"),                                       // official keys do not hide each other
           lib("missing:jar:1"),                               // not on disk: left out silently
           {{"name", "r:ruled:1"}, {"rules", Json::array()}},  // empty rules: never
           {{"name", "n:native:1"}, {"rules", {{{"action", "allow"}, {"os", {{"name", "windows"}}}}}}},
           lib("f:loader:1"),  // already on the class path through the loader
       })}};
  // Seven official libraries shrink to two: asm 9.5 by key, the missing jar by the disk, two by
  // their rules and f:loader by being there already. The client jar closes the list.
  EXPECT_EQ(core.classpath(version, &loader),
            (std::vector<std::string>{"f/loader/1/loader-1.jar", "org/ow2/asm/asm/9.6/asm-9.6.jar",
                                      "a/b/1/b-1.jar", "a/b/2/b-2.jar", "CLIENT"}));
  // Without the loader profile the official 9.5 is used.
  EXPECT_EQ(core.classpath(version).front(), "org/ow2/asm/asm/9.5/asm-9.5.jar");
  // A profile without libraries (or no object at all) gives the client jar alone.
  EXPECT_EQ(core.classpath(Json::array()), std::vector<std::string>{"CLIENT"});

  // An empty entry would show up as "::", which Java reads as the current directory. Five paths
  // need four colons, so the count also catches a separator at either end; it relies on the
  // temporary path having no colon of its own.
  const auto text = classpath_text(core.paths(version, &loader));
  EXPECT_EQ(text.find("::"), std::string::npos);
  EXPECT_TRUE(text.ends_with(core.client.string()));
  EXPECT_EQ(std::count(text.begin(), text.end(), ':'), 4);
}

TEST(ProfileFiles, ReadErrorsNameTheirCause) {
  test::TempDir dir;
  const fs::path profile = dir / "v.json";
  // Read before anything is written, so this is the case of the absent file.
  auto read = read_version_profile(profile);
  const std::string not_installed =
      "Esta instancia todavía no está instalada en disco. Instálala primero antes de jugar.";
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), not_installed);
  // The byte 0xff cannot occur in UTF-8. For the version profile such a file gives the same
  // message as an absent one, while text that decodes but does not parse, like the trailing comma
  // below, is called corrupt.
  write(profile, "{\"id\":\"\xff\"}");
  EXPECT_EQ(read_version_profile(profile).error(), not_installed);
  write(profile, "{\"id\":1,}");
  EXPECT_TRUE(read_version_profile(profile).error().starts_with("Perfil de versión corrupto: "));
  // Valid JSON of the wrong shape is no read error. It acts as a profile without members, so the
  // Java version falls back to 8.
  write(profile, "[1,2]");
  ASSERT_TRUE(read_version_profile(profile));
  EXPECT_EQ(required_java_major(*read_version_profile(profile)), 8u);

  EXPECT_EQ(check_client_jar(dir / "client.jar").error(),
            "Falta el archivo client.jar. Reinstala la instancia.");

  // Loader profile: absent is no error; present but broken is.
  auto none = read_loader_profile(dir.path());
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->has_value());
  write(dir / "loader_profile.json", "{\"mainClass\":");
  EXPECT_TRUE(read_loader_profile(dir.path()).error().starts_with("loader_profile.json inválido: "));
  // 0xc3 opens a two-byte character and 0x28 cannot continue it. Unlike the version profile, the
  // loader profile has a separate message for text that cannot be read, distinct from the one for
  // bad JSON.
  write(dir / "loader_profile.json", "\"\xc3\x28\"");
  EXPECT_TRUE(read_loader_profile(dir.path()).error().starts_with("No se pudo leer loader_profile.json: "));
  fs::remove(dir / "loader_profile.json");
  // A directory of that name exists but cannot be read as a file, so it must be an error and not
  // pass for an instance without a loader.
  fs::create_directory(dir / "loader_profile.json");
  EXPECT_TRUE(read_loader_profile(dir.path()).error().starts_with("No se pudo leer loader_profile.json: "));

  EXPECT_EQ(locate_game_files(dir.path(), "../1.0").error(), "Segmento de ruta no permitido: ../1.0");
}

// 4294967296 is 2^32, one more than a uint32 holds; plain narrowing would turn it into 0, so the
// range has to be checked before converting. Text, negative numbers and fractions are not coerced
// either: "17" gives 8, not 17.
TEST(ProfileFiles, RequiredJavaIsANonNegativeIntegerElse8) {
  struct Case {
    Json profile;
    std::uint32_t major;
  } cases[] = {{{{"javaVersion", {{"majorVersion", 21}}}}, 21},
               {{{"javaVersion", {{"majorVersion", "17"}}}}, 8},
               {{{"javaVersion", {{"majorVersion", -17}}}}, 8},
               {{{"javaVersion", {{"majorVersion", 17.5}}}}, 8},
               {{{"javaVersion", {{"majorVersion", 4294967296}}}}, 8},
               {{{"javaVersion", 17}}, 8},
               {Json::object(), 8}};
  for (const auto& c : cases)
    EXPECT_EQ(required_java_major(test::profile_of(c.profile)), c.major) << c.profile.dump();
}

TEST(LaunchProfileOverlay, LoaderValuesWinAndAssetsFallBackToTheInstanceResources) {
  test::TempDir dir;
  const GameFiles files{dir / "v.json", dir / "v.jar", dir / "natives", dir / "libraries", dir / "assets"};
  const fs::path instance = dir / "instance";
  const Json version = {{"mainClass", "net.minecraft.client.main.Main"}, {"type", "snapshot"}};
  // Takes JSON and converts it, so the cases below can pass literals. It hides the function of the
  // same name, which is why the call inside is qualified with launch::. A null loader stays null.
  auto derive_launch_profile = [&](const Json& version_profile, const Json* loader_profile,
                                   const GameFiles& in, std::string_view id, const fs::path& instance_dir) {
    const VersionProfile loader = test::profile_of(loader_profile ? *loader_profile : Json::object());
    return launch::derive_launch_profile(test::profile_of(version_profile),
                                         loader_profile ? &loader : nullptr, in, id, instance_dir);
  };

  auto p = derive_launch_profile(version, nullptr, files, "1.0", instance);
  ASSERT_TRUE(p) << p.error();
  EXPECT_EQ(p->main_class, "net.minecraft.client.main.Main");
  EXPECT_EQ(p->asset_index_name, "1.0");  // no assetIndex.id: the version
  EXPECT_EQ(p->game_assets, instance / "resources");
  EXPECT_EQ(p->version_type, "snapshot");

  const Json loader = {{"mainClass", "net.fabricmc.loader.impl.launch.knot.KnotClient"}, {"type", "fabric"}};
  // Has to exist before the next derivation, which then reports it as the game assets. The first
  // derivation, with no such directory for its index, gave the resources folder of the instance.
  fs::create_directories(dir / "assets/virtual/legacy");
  Json with_index = version;
  with_index["assetIndex"] = {{"id", "legacy"}};
  p = derive_launch_profile(with_index, &loader, files, "1.0", instance);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->main_class, "net.fabricmc.loader.impl.launch.knot.KnotClient");
  EXPECT_EQ(p->version_type, "fabric");
  EXPECT_EQ(p->game_assets, dir / "assets/virtual/legacy");

  // A main class that is no text counts as absent; none at all ends the launch.
  const Json numeric_main = {{"mainClass", 5}};
  // The loader profile also lacks a type, so both values come from the version profile: the
  // fallback works member by member, not for the loader profile as a whole.
  p = derive_launch_profile(version, &numeric_main, files, "1.0", instance);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->main_class, "net.minecraft.client.main.Main");
  EXPECT_EQ(p->version_type, "snapshot");
  EXPECT_EQ(derive_launch_profile(Json::array(), nullptr, files, "1.0", instance).error(),
            "No se encontró mainClass en el perfil de Minecraft.");
  EXPECT_EQ(derive_launch_profile(Json::object({{"mainClass", "M"}}), nullptr, files, "1.0", instance)
                ->version_type,
            "release");

  Json bad_index = version;
  // The index id comes from the profile and is held to the rules for a path segment, so "../x"
  // ends the derivation with an error.
  bad_index["assetIndex"] = {{"id", "../x"}};
  EXPECT_EQ(derive_launch_profile(bad_index, nullptr, files, "1.0", instance).error(),
            "Segmento de ruta no permitido: ../x");
}

}  // namespace profile_test
