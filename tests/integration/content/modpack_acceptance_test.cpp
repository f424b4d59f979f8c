// Modpacks as a reviewer installs them: quarn-invoke against the loopback CDN and game mirror,
// one JSON line per event and the answer last.
#include <gtest/gtest.h>

#include <fstream>

#include "integration/content/modpack_pack.h"
#include "integration/content/modrinth_mirror.h"
#include "integration/downloader/synthetic_version.h"
#include "support/invoke_tool.h"
#include "support/seven_zip.h"
#include "support/temp_dir.h"

using namespace quarn;
using Json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Each test has its own server, folders and game mirror; the tool learns of them only through the
// arguments that invoke() builds.
class ModpackAcceptance : public ::testing::Test {
 protected:
  ModpackAcceptance() : version(game) {}

  test::ToolRun invoke(const std::string& command, const Json& args) {
    std::vector<std::string> argv = {"--data-dir", data.path().string(), "--ca-file",
                                     server.ca_file().string()};
    // Each host becomes its own --connect-to pair, so these seven add 14 arguments. A further host
    // that an install comes to need has to be listed here too, or it is not sent to the server.
    for (const char* host :
         {test::kModrinthApi, test::kModrinthCdn, "piston-meta.mojang.com", "piston-data.mojang.com",
          "libraries.minecraft.net", "resources.download.minecraft.net", "maven.fabricmc.net"}) {
      argv.push_back("--connect-to");
      argv.push_back(server.connect_to(host));
    }
    argv.push_back(command);
    argv.push_back(args.dump());
    return test::run_quarn_invoke(argv);
  }

  test::TempDir data;
  test::TempDir work;
  // Declared above mirror, game and pack, which are built from it, as version is from game.
  // Members are destroyed in reverse order, so the server outlives them.
  test::HttpsFixtureServer server;
  test::ModrinthMirror mirror{server};
  test::Mirror game{server};
  test::SyntheticVersion version;
  test::PackBuilder pack{server, {{"minecraft", test::kVersion}}};
};

// A pack whose archive 7-Zip wrote with Deflate64 installs into a ready instance.
TEST_F(ModpackAcceptance, SevenZipDeflate64PackImports) {
  ASSERT_TRUE(test::have_seven_zip()) << "7zz is missing: run scripts/install-deps";
  pack.file("mods/a.jar", "mod a");
  pack.file("resourcepacks/b.zip", "pack b");
  fs::create_directories(work / "in" / "overrides" / "config");
  // The builder supplies only the index here; 7-Zip makes the archive from this folder. The stream
  // is a temporary, closed at the end of the statement, so the file is complete before seven_zip()
  // reads it.
  std::ofstream(work / "in" / "modrinth.index.json") << pack.index();
  std::string options;
  // 50 different lines, each repeated 100 times, give the compressor long repeats to work on.
  for (int i = 0; i < 5000; ++i) options += "opcion" + std::to_string(i % 50) + ":true\n";
  std::ofstream(work / "in" / "overrides" / "config" / "options.txt") << options;
  test::seven_zip(work / "in", "Deflate64", work / "Mi Pack 7z.mrpack");

  test::ToolRun run = invoke("import_local_mrpack", {{"mrpackPath", (work / "Mi Pack 7z.mrpack").string()}});
  ASSERT_EQ(run.exit_code, 0) << run.answer();
  const Json answer = Json::parse(run.answer());
  // The 3 counts the two files of the index plus the one override, and the name is the archive's
  // without .mrpack.
  EXPECT_EQ(answer["message"], std::string("Modpack «Mi Pack 7z» instalado (3 archivos + Vanilla ") +
                                   test::kVersion + "). Listo para jugar.");
  EXPECT_EQ(answer["instance"]["installed"], true);
  const fs::path folder = data.path() / "instances" / answer["instance"]["id"].get<std::string>();
  EXPECT_EQ(test::slurp(folder / "config" / "options.txt"), options);
  EXPECT_EQ(test::slurp(folder / "mods" / "a.jar"), "mod a");
  // The game's jar lies under minecraft_core, beside instances and not inside the instance's
  // folder.
  EXPECT_TRUE(fs::exists(data.path() / "minecraft_core" / "versions" / test::kVersion /
                         (std::string(test::kVersion) + ".jar")));
}

TEST_F(ModpackAcceptance, CatalogueModpackInstalls) {
  pack.file("mods/a.jar", "mod a");
  pack.entry("overrides/options.txt", "lang:es_es");
  mirror.project("PACKPACK", "modpack", {{"title", "Pack del catálogo"}});
  mirror.version("PACKPACK", "VPACK001", {"pack-1.0.mrpack", pack.bytes(), {test::kVersion}, {"minecraft"}});

  test::ToolRun run =
      invoke("install_modrinth_modpack", {{"projectId", "PACKPACK"}, {"versionId", "VPACK001"}});
  ASSERT_EQ(run.exit_code, 0) << run.answer();
  const Json answer = Json::parse(run.answer());
  // One mod and one override make 2. The name is the project's title, not pack-1.0.mrpack.
  EXPECT_EQ(answer["message"], std::string("Modpack «Pack del catálogo» instalado (2 archivos + Vanilla ") +
                                   test::kVersion + "). Listo para jugar.");
  EXPECT_EQ(answer["filesInstalled"], 2);
  Json last_progress;
  // Stops before the last line, which is the answer and not an event: of 5 lines it reads 0 to 3.
  // Writing i + 1 on the left avoids size() - 1, which would wrap around if there were no lines.
  for (std::size_t i = 0; i + 1 < run.lines.size(); ++i) {
    const Json line = Json::parse(run.lines[i]);
    if (line["event"] == "install-progress") last_progress = line["payload"];
  }
  // Holds the payload of the latest install-progress event. If none came, last_progress is still
  // null, the lookup yields null and the comparison fails.
  EXPECT_EQ(last_progress["status"], "installed");
}

}  // namespace
