// Which Forge or NeoForge version is installed, from what its services publish; what is read
// from an installer jar; how a failed installer and a user's Java path are worded.
#include "install/official_installer.h"

#include <gtest/gtest.h>

#include <fstream>

#include "install/libraries.h"
#include "security/digest.h"
#include "support/profiles.h"
#include "support/temp_dir.h"
#include "unit/install/zip_writer.h"

namespace official_installer_test {

using namespace quarn;
using namespace quarn::install;
using Json = nlohmann::json;

namespace {

// Gives the tables and calls a typed empty request, meaning that the user asked for no particular
// version.
std::optional<std::string> none() {
  return std::nullopt;
}

}  // namespace

// Without a request the game version is looked up in `promos`, first as -recommended and then as
// -latest, and the full id is the game version, a hyphen and the Forge version.
TEST(OfficialInstaller, ForgeVersionFromPromotionsOrRequest) {
  const Json promotions = Json::parse(R"({"homepage": "x", "promos": {
      "1.20.1-recommended": "47.2.0", "1.20.1-latest": "47.4.10",
      "1.19.2-latest": "43.3.0",
      "1.18.2-recommended": 40, "1.18.2-latest": "40.2.0"}})");
  struct Case {
    std::string game;
    std::optional<std::string> requested;
    std::string expected;  // the full version id, or the error text
  };
  // A request is checked for its characters only, not against the promotions. It is not trimmed
  // either: the trailing space in "47.2.0 " is refused just as `+` and `/` are, which keeps such
  // text out of the URL built from it.
  const Case cases[] = {
      {"1.20.1", none(), "1.20.1-47.2.0"},  // a recommended entry wins over a newer latest one
      {"1.19.2", none(), "1.19.2-43.3.0"},  // only a latest entry
      {"1.18.2", none(), "Forge no está disponible para Minecraft 1.18.2"},  // not text: no fallback
      {"1.16.5", none(), "Forge no está disponible para Minecraft 1.16.5"},
      {"1.20.1", "47.1.3", "1.20.1-47.1.3"},    // a request is taken as it is
      {"1.16.5", "36.2.39", "1.16.5-36.2.39"},  // even for a game version without promotions
      {"1.20.1", "47.2.0 ", "Versión de Forge inválida."},
      {"1.20.1", "47.2.0+x", "Versión de Forge inválida."},
      {"1.20.1", "../../evil", "Versión de Forge inválida."},
  };
  for (const auto& c : cases) {
    auto got = choose_forge_installer(promotions, c.game, c.requested);
    // Success and failure are folded into one string, so a single expected column covers both.
    const std::string shown = got ? got->full_version : got.error();
    EXPECT_EQ(shown, c.expected) << c.game << " " << c.requested.value_or("(none)");
  }
  auto got = choose_forge_installer(promotions, "1.20.1", std::string("47.2.0"));
  ASSERT_TRUE(got.ok());
  // The full id appears twice in the URL, as the folder and inside the file name.
  EXPECT_EQ(got->url,
            "https://maven.minecraftforge.net/net/minecraftforge/forge/1.20.1-47.2.0/"
            "forge-1.20.1-47.2.0-installer.jar");
  // An array in place of the `promos` object has to give an ordinary error result.
  EXPECT_FALSE(choose_forge_installer(Json::parse(R"({"promos": []})"), "1.20.1", none()).ok());
}

TEST(OfficialInstaller, NeoForgeVersionFromMavenMetadata) {
  // The text holds traps for the reader: a <latest> element that is not a <version>, a value
  // padded with spaces, versions out of order, and a tag left open after the document ends.
  const std::string metadata = R"(<?xml version="1.0" encoding="UTF-8"?>
<metadata>
  <groupId>net.neoforged</groupId>
  <artifactId>neoforge</artifactId>
  <versioning>
    <latest>21.1.228</latest>
    <versions>
      <version>20.4.80-beta</version>
      <version> 20.4.237 </version>
      <version>20.4.190</version>
      <version>20.6.1-beta</version>
      <version>20.6.2-beta</version>
      <version>21.0.167</version>
      <version>21.1.1-beta</version>
      <version>21.1.228</version>
    </versions>
  </versioning>
</metadata>
<version>unclosed)";
  const std::vector<std::string> versions = neoforge_versions(metadata);
  // Eight closed <version> elements, kept in document order; the choice below depends on that
  // order.
  ASSERT_EQ(versions.size(), 8u);
  EXPECT_EQ(versions[1], "20.4.237");  // trimmed; the unclosed tag at the end is not a version

  struct Case {
    std::string game;
    std::optional<std::string> requested;
    std::string expected;
  };
  // The game version loses its first part and the rest becomes a prefix: 1.20.4 gives "20.4." and
  // 1.21.1 gives "21.1.". The final dot matters, as "21.1." cannot match a 21.10 version. 1.20.2
  // gives "20.2.", which nothing in the list starts with, while "1" has no second part to build a
  // prefix from. A request skips the prefix and only has to be in the list.
  const Case cases[] = {
      {"1.20.4", none(), "20.4.190"},     // the last non-beta in document order, not the highest
      {"1.20.6", none(), "20.6.2-beta"},  // only betas: the last of them
      {"1.21", none(), "21.0.167"},       // no third part: "21.0."
      {"1.21.1", none(), "21.1.228"},
      {"2.20.4", none(), "20.4.190"},  // the first part is not looked at
      {"1.20.2", none(), "NeoForge no está disponible para Minecraft 1.20.2"},
      {"1", none(), "Versión de Minecraft no compatible con NeoForge: 1"},
      {"1.20.4", "21.1.228", "21.1.228"},  // a listed request, whatever its line
      {"1.20.4", "20.4.999", "Versión de NeoForge no encontrada: 20.4.999"},
  };
  for (const auto& c : cases) {
    auto got = choose_neoforge_installer(versions, c.game, c.requested);
    const std::string shown = got ? got->full_version : got.error();
    EXPECT_EQ(shown, c.expected) << c.game << " " << c.requested.value_or("(none)");
  }
  auto got = choose_neoforge_installer(versions, "1.21.1", none());
  ASSERT_TRUE(got.ok());
  // Unlike the Forge URL, this one holds the loader version alone, without the game version.
  EXPECT_EQ(
      got->url,
      "https://maven.neoforged.net/releases/net/neoforged/neoforge/21.1.228/neoforge-21.1.228-installer.jar");
}

TEST(OfficialInstaller, VersionProfileOfTheInstallerJar) {
  test::TempDir dir;
  // Writes an archive and returns its path, so a table row can create its own jar in place.
  auto jar = [&](const std::string& name, const std::vector<test::ZipEntry>& entries) {
    test::write_zip(dir / name, entries);
    return dir / name;
  };
  // data/version.json comes before the wanted entry and holds valid JSON of another shape.
  // Matching on the file name alone would return [1].
  auto good = read_installer_version_json(
      jar("good.jar",
          {{"install_profile.json", "{}"}, {"data/version.json", "[1]"}, {"version.json", R"({"id":"x"})"}}));
  ASSERT_TRUE(good.ok()) << good.error();
  EXPECT_EQ(*good, Json::parse(R"({"id":"x"})"));

  std::ofstream(dir / "text.jar") << "not a zip at all";
  struct Case {
    std::filesystem::path jar;
    std::string error_start;
  };
  // Building this table also writes the jars, so they all exist before the loop starts. big.jar
  // holds 16777217 bytes, one more than 16 MiB. In latin1.jar the byte E9 is not followed by the
  // bytes UTF-8 requires, which counts as a reading error; broken.jar is readable text but cut-off
  // JSON, and so gets a different message.
  const Case cases[] = {
      {dir / "missing.jar", "No se pudo abrir el instalador: "},
      {dir / "text.jar", "Instalador JAR inválido: "},
      {jar("old.jar", {{"install_profile.json", "{}"}, {"data/version.json", "{}"}}),
       "Instalador antiguo no compatible: falta version.json."},
      {jar("big.jar", {{"version.json", std::string(16 * 1024 * 1024 + 1, ' ')}}),
       "version.json del instalador supera el límite permitido."},
      {jar("latin1.jar", {{"version.json", "{\"id\":\"caf\xe9\"}"}}),
       "Error leyendo version.json del instalador: "},
      {jar("broken.jar", {{"version.json", R"({"id": )"}}), "version.json del instalador es inválido: "},
  };
  for (const auto& c : cases) {
    auto got = read_installer_version_json(c.jar);
    ASSERT_FALSE(got.ok()) << c.jar;
    // Only the start is compared, since some of these messages go on with details of the failure.
    EXPECT_TRUE(got.error().starts_with(c.error_start)) << got.error();
  }
}

TEST(OfficialInstaller, FailureTextAndUserJavaPath) {
  // 600 characters, not bytes: two-byte letters are counted whole, and bad bytes become U+FFFD.
  std::string output;
  // 1000 letters of two bytes each. The expected text keeps 600 letters, which is 1200 bytes; a
  // limit counted in bytes would keep only 300.
  for (int i = 0; i < 1000; ++i) output += "\xc3\xb1";
  const std::string failure = installer_failure("Forge", 1, output);
  std::string expected = "El instalador oficial de Forge falló (código 1): ";
  for (int i = 0; i < 600; ++i) expected += "\xc3\xb1";
  EXPECT_EQ(failure, expected);
  // A negative code is printed with its sign. The lone byte FF becomes the three bytes EF BF BD,
  // which are one U+FFFD.
  EXPECT_EQ(installer_failure("NeoForge", -9, "a\xff"),
            "El instalador oficial de NeoForge falló (código -9): a\xef\xbf\xbd");

  // No path and a blank path are both successes holding no value, so a caller has to tell "nothing
  // set" apart from an error.
  EXPECT_EQ(user_java_path(std::nullopt).value(), std::nullopt);
  EXPECT_EQ(user_java_path(std::string(" \t ")).value(), std::nullopt);
  // Whitespace around the path is trimmed, the final newline included; the loop below shows that a
  // line break inside the path is refused.
  EXPECT_EQ(user_java_path(std::string("  /opt/jdk/bin/java \n")).value(), "/opt/jdk/bin/java");
  // The explicit length 19 is needed for the last text: 17 characters of path, the NUL and the x.
  // Built from the literal alone, the string would end at the NUL and be a valid path.
  for (const std::string& bad : {std::string("/opt/jdk\n/bin/java"), std::string("/opt/jdk\r/java"),
                                 std::string("/opt/jdk/bin/java\0x", 19)}) {
    auto got = user_java_path(bad);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error(), "Ruta de Java inválida.");
  }
}

// An artifact with an empty url cannot be downloaded, so the installer must have left it on disk.
// The check answers yes when the file is there and matches, no when the library is not of that
// kind, and an error when it should be there but is missing or differs.
TEST(OfficialInstaller, LibrariesTheInstallerBuilds) {
  test::TempDir libraries;
  const std::string path = "net/neoforged/neoforge/21.1.228/neoforge-21.1.228-client.jar";
  // Opening an output stream does not create folders, so the parents have to exist first.
  std::filesystem::create_directories((libraries / path).parent_path());
  std::ofstream(libraries / path, std::ios::binary) << "built here";
  // Hashed from the same text that was written to the file, so the declared checksum matches.
  const std::string sha1 = security::sha1_hex("built here");
  // Wraps an artifact in a library entry. The Maven name leads to the same file as `path`, which
  // is why the row without a path can still be answered.
  auto entry = [&](Json artifact) {
    return Json{{"name", "net.neoforged:neoforge:21.1.228:client"}, {"downloads", {{"artifact", artifact}}}};
  };
  struct Case {
    Json entry;
    std::string expected;  // "yes", "no", or the start of the error
  };
  // In the first "no" row the file exists with the right checksum, so it is the non-empty url
  // alone that decides. The last row shows that a declared path is checked for `..` segments
  // before it is used below the libraries folder.
  const Case cases[] = {
      {entry({{"path", path}, {"url", ""}, {"sha1", sha1}}), "yes"},
      {entry({{"url", ""}, {"sha1", sha1}}), "yes"},  // the path from the Maven name
      {entry({{"path", path}, {"url", ""}}), "yes"},  // nothing declared to compare with
      {entry({{"path", path}, {"url", "https://maven.neoforged.net/x.jar"}, {"sha1", sha1}}), "no"},
      {Json{{"name", "a:b:1"}}, "no"},
      {entry({{"path", path}, {"url", ""}, {"sha1", std::string(40, '0')}}),
       "La librería que genera el instalador no coincide con su SHA-1: " + path},
      {entry({{"path", "net/neoforged/other.jar"}, {"url", ""}, {"sha1", sha1}}),
       "Falta la librería que genera el instalador: net/neoforged/other.jar"},
      {entry({{"path", "../outside.jar"}, {"url", ""}}), "Segmento de ruta no permitido: "},
  };
  for (const auto& c : cases) {
    auto got = check_installer_built_library(test::library_of(c.entry), libraries.path());
    // Two levels are read here: `got` tells whether the check succeeded, `*got` holds its answer.
    // Testing only `got` would take a "no" for a "yes".
    const std::string shown = got ? (*got ? "yes" : "no") : got.error();
    EXPECT_TRUE(shown.starts_with(c.expected)) << c.entry.dump() << " -> " << shown;
  }
}

}  // namespace official_installer_test
