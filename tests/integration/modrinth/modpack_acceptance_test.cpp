// Modpacks as a reviewer installs them: quarn-invoke against the loopback CDN and game mirror,
// one JSON line per event and the answer last.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "integration/install/synthetic_version.h"
#include "integration/modrinth/modpack_pack.h"
#include "integration/modrinth/modrinth_mirror.h"
#include "support/fuse_disk.h"
#include "support/invoke_tool.h"
#include "support/seven_zip.h"
#include "support/temp_dir.h"

namespace modpack_acceptance_test {

using namespace quarn;
using Json = nlohmann::json;
using test::FixtureResponse;
namespace fs = std::filesystem;

namespace {

class ModpackAcceptance : public ::testing::Test {
 public:
  ModpackAcceptance() : version(game) {}

  test::ToolRun invoke(const std::string& command, const Json& args) {
    return test::run_quarn_invoke(invoke_args(command, args));
  }
  std::vector<std::string> invoke_args(const std::string& command, const Json& args) {
    return invoke_args_in(data.path(), command, args);
  }
  std::vector<std::string> invoke_args_in(const fs::path& data_dir, const std::string& command,
                                          const Json& args) {
    return test::invoke_args(
        data_dir, server,
        {test::kModrinthApi, test::kModrinthCdn, "piston-meta.mojang.com", "piston-data.mojang.com",
         "libraries.minecraft.net", "resources.download.minecraft.net", "maven.fabricmc.net"},
        command, args.dump());
  }
  // The game installation the page asks for an instance of the pack's version.
  test::ToolRun install_game(const std::string& id) {
    return invoke("install_minecraft_instance", {{"instanceId", id},
                                                 {"mcVersion", test::kVersion},
                                                 {"loader", "Vanilla"},
                                                 {"loaderVersion", nullptr},
                                                 {"javaPath", nullptr}});
  }

  test::TempDir data;
  test::TempDir work;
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
  std::ofstream(work / "in" / "modrinth.index.json") << pack.index();
  std::string options;
  for (int i = 0; i < 5000; ++i) options += "opcion" + std::to_string(i % 50) + ":true\n";
  std::ofstream(work / "in" / "overrides" / "config" / "options.txt") << options;
  test::seven_zip(work / "in", "Deflate64", work / "Mi Pack 7z.mrpack");

  test::ToolRun run = invoke("import_local_mrpack", {{"mrpackPath", (work / "Mi Pack 7z.mrpack").string()}});
  ASSERT_EQ(run.exit_code, 0) << run.answer();
  const Json answer = Json::parse(run.answer());
  EXPECT_EQ(answer["message"], std::string("Modpack «Mi Pack 7z» instalado (3 archivos + Vanilla ") +
                                   test::kVersion + "). Listo para jugar.");
  EXPECT_EQ(answer["instance"]["installed"], true);
  const fs::path folder = data.path() / "instances" / answer["instance"]["id"].get<std::string>();
  EXPECT_EQ(test::slurp(folder / "config" / "options.txt"), options);
  EXPECT_EQ(test::slurp(folder / "mods" / "a.jar"), "mod a");
  EXPECT_TRUE(fs::exists(data.path() / "minecraft_core" / "versions" / test::kVersion /
                         (std::string(test::kVersion) + ".jar")));
}

// A home on a FUSE disk (a network disk, say), which renames only by replacing: the pack's instance
// is made there, and its downloads, overrides and game land in it.
TEST_F(ModpackAcceptance, APackImportsOnAFuseDisk) {
  const test::FuseDisk disk(work / "backing", work / "mounted");
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  pack.file("mods/a.jar", "mod a");
  pack.entry("overrides/config/deep/b.toml", "b=1");
  std::ofstream(work / "p.mrpack", std::ios::binary) << pack.bytes();

  const test::ToolRun run = test::run_quarn_invoke(invoke_args_in(
      disk.path() / "data", "import_local_mrpack", {{"mrpackPath", (work / "p.mrpack").string()}}));
  ASSERT_EQ(run.exit_code, 0) << run.answer();
  const Json answer = Json::parse(run.answer());
  EXPECT_EQ(answer["instance"]["installed"], true);
  const fs::path folder =
      work / "backing" / "data" / "instances" / answer["instance"]["id"].get<std::string>();
  EXPECT_EQ(test::slurp(folder / "mods" / "a.jar"), "mod a");
  EXPECT_EQ(test::slurp(folder / "config" / "deep" / "b.toml"), "b=1");
  EXPECT_TRUE(fs::exists(work / "backing" / "data" / "minecraft_core" / "versions" / test::kVersion /
                         (std::string(test::kVersion) + ".jar")));
}

std::vector<fs::path> part_files_below(const fs::path& root) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().extension() == ".part") out.push_back(it->path());
  return out;
}

// Whether one of the trickling mods (m10 to m19) is being downloaded: its temporary file stays
// when the import is killed, whereas a quick mod's may be gone by then.
bool trickling_download_under_way(const fs::path& folder) {
  for (const fs::path& part : part_files_below(folder)) {
    const std::string name = part.filename().string();
    if (name.size() > 3 && name.starts_with("m1") && name[2] >= '0' && name[2] <= '9') return true;
  }
  return false;
}

// Starts the import of a pack of twenty mods whose last ten trickle in, and answers its process
// and the new instance's folder once the first mod is in and a trickling download is under way.
std::pair<pid_t, fs::path> start_trickling_import(ModpackAcceptance& t) {
  for (int i = 0; i < 20; ++i)
    t.pack.file("mods/m" + std::to_string(i) + ".jar", "contenido " + std::to_string(i));
  // The last ten trickle in, so that a kill lands inside their downloads.
  for (int i = 10; i < 20; ++i) {
    FixtureResponse slow = FixtureResponse::text("contenido " + std::to_string(i));
    slow.chunk_size = 1;
    slow.delay_between_chunks = std::chrono::milliseconds(400);
    t.server.add("/data/pack/mods/m" + std::to_string(i) + ".jar", slow, "", test::kModrinthCdn);
  }
  t.pack.entry("overrides/config/a.toml", "a=1");
  std::ofstream(t.work / "p.mrpack", std::ios::binary) << t.pack.bytes();

  const pid_t pid = test::start_quarn_invoke(
      t.invoke_args("import_local_mrpack", {{"mrpackPath", (t.work / "p.mrpack").string()}}));
  const fs::path instances = t.data.path() / "instances";
  fs::path folder;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (pid > 0 && std::chrono::steady_clock::now() < deadline) {
    std::error_code ec;
    if (fs::exists(instances, ec) && !fs::is_empty(instances, ec)) {
      folder = fs::begin(fs::directory_iterator(instances))->path();
      if (fs::exists(folder / "mods/m0.jar", ec) && trickling_download_under_way(folder)) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return {pid, folder};
}

void kill_and_reap(pid_t pid) {
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
}

// kill -9 in the middle of a pack's downloads. The instance stays known as an unfinished pack: the
// game installation refuses it (it would mark half a pack installed) and takes away the temporary
// files the killed downloads left.
TEST_F(ModpackAcceptance, AKilledPackStaysUnfinishedAndItsLeftoversGo) {
  const auto [pid, folder] = start_trickling_import(*this);
  ASSERT_GT(pid, 0);
  ASSERT_FALSE(folder.empty());
  const std::string id = folder.filename().string();

  // While the pack is still coming in, its game is not installed under it.
  const test::ToolRun during = install_game(id);
  EXPECT_EQ(during.exit_code, 1);
  EXPECT_EQ(during.answer(),
            Json({{"error", "El modpack de esta instancia aún se está instalando."}}).dump());

  kill_and_reap(pid);
  ASSERT_FALSE(part_files_below(folder).empty()) << "the killed run was not caught inside a download";

  const test::ToolRun after = install_game(id);
  EXPECT_EQ(after.exit_code, 1);
  EXPECT_EQ(after.answer(),
            Json({{"error",
                   "La instalación del modpack de esta instancia no terminó y le faltan archivos. Elimina la "
                   "instancia e instala el modpack de nuevo."}})
                .dump());
  EXPECT_TRUE(part_files_below(folder).empty());
  EXPECT_EQ(Json::parse(test::slurp(folder / "instance.json"))["installed"], false);
  EXPECT_FALSE(fs::exists(data.path() / "minecraft_core" / "versions" / test::kVersion));
}

// The same killed pack with its unfinished marker removed by hand: the files its pack lists tell
// that it is not whole, so its game is still not installed and its leftovers go all the same.
TEST_F(ModpackAcceptance, AKilledPackWhoseMarkWasRemovedByHandIsStillUnfinished) {
  const auto [pid, folder] = start_trickling_import(*this);
  ASSERT_GT(pid, 0);
  ASSERT_FALSE(folder.empty());
  kill_and_reap(pid);
  ASSERT_FALSE(part_files_below(folder).empty()) << "the killed run was not caught inside a download";
  ASSERT_TRUE(fs::remove(folder / "quarn-modpack.unfinished"));

  const test::ToolRun after = install_game(folder.filename().string());
  EXPECT_EQ(after.exit_code, 1);
  const std::string error = Json::parse(after.answer()).value("error", "");
  EXPECT_TRUE(error.starts_with("Al modpack de esta instancia le faltan archivos (") &&
              error.ends_with(" de 21, entre ellos config/a.toml). Elimina la instancia e instala el modpack "
                              "de nuevo."))
      << after.answer();
  EXPECT_TRUE(part_files_below(folder).empty());
  EXPECT_EQ(Json::parse(test::slurp(folder / "instance.json"))["installed"], false);
  EXPECT_FALSE(fs::exists(data.path() / "minecraft_core" / "versions" / test::kVersion));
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
  EXPECT_EQ(answer["message"], std::string("Modpack «Pack del catálogo» instalado (2 archivos + Vanilla ") +
                                   test::kVersion + "). Listo para jugar.");
  EXPECT_EQ(answer["filesInstalled"], 2);
  Json last_progress;
  for (std::size_t i = 0; i + 1 < run.lines.size(); ++i) {
    const Json line = Json::parse(run.lines[i]);
    if (line["event"] == "install-progress") last_progress = line["payload"];
  }
  EXPECT_EQ(last_progress["status"], "installed");
}

}  // namespace

}  // namespace modpack_acceptance_test
