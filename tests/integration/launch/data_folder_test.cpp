// A game launched from data folders whose paths hold bytes that could change meaning on their way to
// Java, with the machine's JVM running FakeGame, through the real dispatcher and through quarn-invoke
// as XDG_DATA_HOME names the folder. Java splits the class path, the natives' path and the module
// path at ':', so from a folder whose path holds ':' it would be handed pieces that name nothing:
// there the launch is refused in words before anything starts or is written. Every other byte tried
// here reaches Java and the game as it is, and the game runs to its end.
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "base/build_info.h"
#include "support/command_harness.h"
#include "support/event_recorder.h"
#include "support/fake_game.h"
#include "support/file_tree.h"
#include "support/invoke_tool.h"
#include "support/temp_dir.h"

namespace data_folder_test {

using namespace quarn;
using Json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

constexpr const char* kVersion = "fake-1";
constexpr const char* kRefused =
    "No se puede iniciar el juego: la ruta de la carpeta de datos contiene «:», que Java toma como "
    "separador entre rutas, y no encontraría los archivos del juego. Elige otra carpeta de datos con "
    "XDG_DATA_HOME.";

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<Json> events_of(const test::ToolRun& run, const std::string& name) {
  std::vector<Json> out;
  for (const std::string& line : run.lines)
    if (const Json event = Json::parse(line); event.is_object() && event.value("event", "") == name)
      out.push_back(event["payload"]);
  return out;
}

// A data folder under `xdg` as XDG_DATA_HOME names it, with the test game installed, one instance
// of it and one offline account.
struct DataFolder {
  explicit DataFolder(const fs::path& xdg_data_home) : xdg(xdg_data_home) {
    test::install_fake_game(data, kVersion);
    const test::CommandAnswer made = commands.call(
        app, "create_instance",
        {{"payload",
          {{"name", "Mi mundo"}, {"version", kVersion}, {"loader", "Vanilla"}, {"memoryMb", 1024}}}});
    EXPECT_TRUE(made.ok) << made.text();
    id = made.value.value("id", "");
    const test::CommandAnswer store = commands.call(app, "create_offline_account", {{"username", "Steve"}});
    EXPECT_TRUE(store.ok) << store.text();
    config = {{"config",
               {{"instanceId", id},
                {"accountId", store.value["accounts"][0]["id"]},
                {"ramMb", 1024},
                {"javaPath", test::real_java()->string()}}}};
  }
  test::ToolRun launch_through_tool() const {
    return test::run_quarn_invoke({"--until", "game-exit", "launch_minecraft_instance", config.dump()},
                                  {"XDG_DATA_HOME=" + xdg.string()});
  }

  fs::path xdg;
  fs::path data = xdg / kIdentifier;
  test::EventRecorder app{data};
  test::CommandHarness commands;
  std::string id;
  Json config;
};

TEST(LaunchDataFolders, OnlyAPathJavaWouldSplitIsRefusedAndEveryOtherOneLaunches) {
  if (!test::fake_game_jar() || !test::real_java())
    GTEST_SKIP() << "no JDK (javac, jar, java) on this machine";
  test::TempDir root;
  const struct {
    const char* folder;
    bool launches;
  } cases[] = {
      {"datos", true}, {"da:ta", false}, {":datos", false},          {"datos:", false},
      {"da=ta", true}, {" datos", true}, {"datos ", true},           {"da\nta", true},
      {"da,ta", true}, {"da;ta", true},  {"da${classpath}ta", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    DataFolder folder(root / c.folder);
    ASSERT_FALSE(folder.id.empty());
    const fs::path instance = folder.data / "instances" / folder.id;
    if (!c.launches) {
      const std::map<std::string, std::string> before = test::tree_of(root / c.folder);
      const test::CommandAnswer answer =
          folder.commands.call(folder.app, "launch_minecraft_instance", folder.config);
      EXPECT_FALSE(answer.ok);
      EXPECT_EQ(answer.text(), kRefused);
      EXPECT_TRUE(folder.app.events_named("game-log").empty());
      const test::ToolRun run = folder.launch_through_tool();
      EXPECT_EQ(run.exit_code, 1);
      EXPECT_EQ(Json::parse(run.answer()), (Json{{"error", kRefused}}));
      EXPECT_TRUE(events_of(run, "game-log").empty());
      // No run lock, no time of play: not a byte of the data folder changed.
      EXPECT_EQ(test::tree_of(root / c.folder), before);
      continue;
    }
    const test::ToolRun run = folder.launch_through_tool();
    ASSERT_EQ(run.exit_code, 0) << run.answer();
    const std::vector<Json> exits = events_of(run, "game-exit");
    ASSERT_EQ(exits.size(), 1u) << run.answer();
    EXPECT_EQ(exits[0]["exitCode"], 0);
    std::vector<std::string> lines;
    for (const Json& log : events_of(run, "game-log")) lines.push_back(log["line"]);
    // A line feed in the folder's name ends the game's line there, as it does any line.
    if (std::string(c.folder).find('\n') == std::string::npos) {
      EXPECT_NE(std::find(lines.begin(), lines.end(), "[main/INFO]: cwd " + instance.string()), lines.end())
          << run.answer();
    }
    EXPECT_TRUE(Json::parse(slurp(instance / "instance.json"))["lastPlayed"].is_number());
  }
}

// Java's own path is handed on alone, never inside a path list: a ':' in it is only a byte of a
// name, and the game starts.
TEST(LaunchDataFolders, AJavaWhosePathHoldsTheSeparatorStartsTheGame) {
  if (!test::fake_game_jar() || !test::real_java())
    GTEST_SKIP() << "no JDK (javac, jar, java) on this machine";
  test::TempDir root;
  DataFolder folder(root / "datos");
  const fs::path java = root / "bin:java" / "java";
  fs::create_directories(java.parent_path());
  fs::create_symlink(*test::real_java(), java);
  folder.config["config"]["javaPath"] = java.string();
  const test::CommandAnswer answer =
      folder.commands.call(folder.app, "launch_minecraft_instance", folder.config);
  ASSERT_TRUE(answer.ok) << answer.text();
  ASSERT_TRUE(folder.app.wait_for("game-exit", 60000));
  EXPECT_EQ(folder.app.events_named("game-exit").front().payload["exitCode"], 0);
}

}  // namespace

}  // namespace data_folder_test
