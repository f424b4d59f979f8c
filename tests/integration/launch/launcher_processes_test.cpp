// One instance never runs twice, whichever launcher process asks, and its folder is not deleted
// while its game runs: each launcher here is a quarn-invoke process of its own over the same data
// folder, and the first one is killed while its game runs.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <thread>

#include "support/fake_game.h"
#include "support/invoke_tool.h"
#include "support/temp_dir.h"

namespace launcher_processes_test {

using namespace quarn;
using Json = nlohmann::json;
namespace fs = std::filesystem;

constexpr const char* kVersion = "fake-processes-1";
constexpr const char* kAlreadyRunning = "Esta instancia ya se encuentra en ejecución.";
constexpr const char* kDeleteWhileRunning =
    "No se puede eliminar la carpeta de esta instancia mientras el juego está en ejecución. Cierra el juego "
    "y vuelve a intentarlo.";

// The games started so far, from the file each writes its process id to; the test ends them.
class Games {
 public:
  explicit Games(fs::path file) : file_(std::move(file)) {}
  ~Games() {
    for (pid_t pid : started()) ::kill(pid, SIGKILL);
  }
  std::vector<pid_t> started() const {
    std::vector<pid_t> pids;
    std::ifstream in(file_);
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) pids.push_back(std::stoi(line));
    return pids;
  }
  bool wait_for(std::size_t count) const {
    for (int i = 0; i < 6000 && started().size() < count; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return started().size() >= count;
  }

 private:
  fs::path file_;
};

// An instance of the fake game with an account, in a data folder of its own, and the launch
// command a launcher process runs for it.
class LauncherProcesses : public ::testing::Test {
 protected:
  void SetUp() override {
    java = test::real_java();
    if (!test::fake_game_jar() || !java) GTEST_SKIP() << "no JDK (javac, jar, java) on this machine";
    test::install_fake_game(data, kVersion);
    const test::ToolRun created = test::run_quarn_invoke(
        {"--data-dir", data, "create_instance",
         Json{{"payload",
               {{"name", "Dos veces"},
                {"version", kVersion},
                {"loader", "Vanilla"},
                {"jvmArgs", "-Dfake.mode=wait -Dfake.pidfile=" + (work / "games").string()}}}}
             .dump()});
    ASSERT_EQ(created.exit_code, 0) << created.answer();
    id = answer(created).at("id");
    const test::ToolRun account =
        test::run_quarn_invoke({"--data-dir", data, "create_offline_account", R"({"username":"Steve"})"});
    ASSERT_EQ(account.exit_code, 0) << account.answer();
    launch = {"--data-dir", data, "launch_minecraft_instance",
              Json{{"config",
                    {{"instanceId", id},
                     {"accountId", answer(account).at("activeAccountId")},
                     {"ramMb", 1024},
                     {"javaPath", java->string()}}}}
                  .dump()};
  }

  static Json answer(const test::ToolRun& run) { return Json::parse(run.answer()); }
  fs::path folder() const { return fs::path(data) / "instances" / id; }
  test::ToolRun delete_with_files() const {
    return test::run_quarn_invoke(
        {"--data-dir", data, "delete_instance", Json{{"id", id}, {"deleteFiles", true}}.dump()});
  }

  std::optional<fs::path> java;
  test::TempDir work;
  const std::string data = (work / "data").string();
  Games games{work / "games"};
  std::string id;
  std::vector<std::string> launch;

  // A launcher process that launches the game and follows it until the game exits.
  pid_t start_following_launcher() const {
    std::vector<std::string> follow = {"--until", "game-exit"};
    follow.insert(follow.begin(), launch.begin(), launch.end() - 2);
    follow.insert(follow.end(), launch.end() - 2, launch.end());
    return test::start_quarn_invoke(follow);
  }
};

TEST_F(LauncherProcesses, AnInstanceRunsOnceWhicheverLauncherAsksEvenAfterItsLauncherWasKilled) {
  // The first launcher starts the game and follows it.
  const pid_t first = start_following_launcher();
  ASSERT_GT(first, 0);
  ASSERT_TRUE(games.wait_for(1));

  // A second launcher process is refused, and so is its deletion of the folder the game plays in.
  test::ToolRun second = test::run_quarn_invoke(launch);
  EXPECT_EQ(second.exit_code, 1);
  EXPECT_EQ(answer(second), Json({{"error", kAlreadyRunning}}));
  EXPECT_EQ(answer(delete_with_files()), Json({{"error", kDeleteWhileRunning}}));
  EXPECT_TRUE(fs::exists(folder() / "instance.json"));

  // The first launcher dies; its game goes on, and a launcher started afterwards is refused too.
  ASSERT_EQ(::kill(first, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(first, &status, 0), first);
  const pid_t game = games.started().front();
  EXPECT_EQ(::kill(game, 0), 0) << "the game runs on";
  test::ToolRun restarted = test::run_quarn_invoke(launch);
  EXPECT_EQ(answer(restarted), Json({{"error", kAlreadyRunning}}));
  EXPECT_EQ(answer(delete_with_files()), Json({{"error", kDeleteWhileRunning}}));
  EXPECT_EQ(games.started().size(), 1u);

  // Once the game has ended, the instance starts again.
  ASSERT_EQ(::kill(game, SIGKILL), 0);
  test::ToolRun again;
  for (int i = 0; i < 300; ++i) {
    again = test::run_quarn_invoke(launch);
    if (again.exit_code == 0 || answer(again) != Json({{"error", kAlreadyRunning}})) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(again.exit_code, 0) << again.answer();
  EXPECT_TRUE(games.wait_for(2));
}

// While a game runs, nothing done by hand to its `.game.lock` lets a second launcher start the
// instance again or delete the folder the game plays in: neither the file removed, nor a folder put
// in its place.
TEST_F(LauncherProcesses, TheLockFileTamperedWithByHandFreesNothingOfARunningGame) {
  const pid_t first = start_following_launcher();
  ASSERT_GT(first, 0);
  ASSERT_TRUE(games.wait_for(1));

  fs::remove(folder() / ".game.lock");
  EXPECT_EQ(answer(test::run_quarn_invoke(launch)), Json({{"error", kAlreadyRunning}}));
  EXPECT_EQ(answer(delete_with_files()), Json({{"error", kDeleteWhileRunning}}));
  fs::create_directories(folder() / ".game.lock" / "keep");
  EXPECT_EQ(answer(test::run_quarn_invoke(launch)), Json({{"error", kAlreadyRunning}}));
  EXPECT_EQ(answer(delete_with_files()), Json({{"error", kDeleteWhileRunning}}));

  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(games.started().size(), 1u);
  EXPECT_TRUE(fs::exists(folder() / "instance.json"));
  ::kill(first, SIGKILL);
  int status = 0;
  ::waitpid(first, &status, 0);
}

// A folder in the lock's place (as a modpack could plant it) is no lock: neither of two launcher
// processes starts the game without one, and the folder is left where it is.
TEST_F(LauncherProcesses, NoLauncherStartsTheGameWithoutItsLock) {
  fs::create_directories(folder() / ".game.lock" / "keep");
  for (int launcher = 0; launcher < 2; ++launcher) {
    const test::ToolRun run = test::run_quarn_invoke(launch);
    EXPECT_EQ(run.exit_code, 1);
    const Json refusal = answer(run);
    EXPECT_TRUE(
        refusal.is_object() &&
        refusal.value("error", "").starts_with("No se puede iniciar la instancia: en el lugar de su bloqueo"))
        << run.answer();
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_TRUE(games.started().empty());
  EXPECT_TRUE(fs::is_directory(folder() / ".game.lock" / "keep"));
}

}  // namespace launcher_processes_test
