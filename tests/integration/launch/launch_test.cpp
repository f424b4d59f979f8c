// Games started through the real dispatcher with the machine's JVM running FakeGame.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <future>
#include <thread>

#include "auth/accounts.h"
#include "auth/token_store.h"
#include "instances/paths.h"
#include "launch/instance_lock.h"
#include "launch/java_lookup.h"
#include "launch/launch.h"
#include "support/command_harness.h"
#include "support/event_recorder.h"
#include "support/fake_game.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace launch_test {

using namespace quarn;
using Json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

// The tests send commands to the dispatcher inside this process and judge them by the answers, the
// events the recorder gathers, the list of running instances and the files on disk. The -Dfake.*
// arguments given to create_instance choose how the game behaves and with what code it exits. A
// launch answers while the game may still be running, so a test waits for a log line or for
// game-exit before it looks at what the game did. One test calls the preparation directly, without
// starting a game.
constexpr const char* kVersion = "fake-1";
// The game gets it as --uuid with the dashes dropped: 00000000-0000-4000-8000-00000000000a becomes
// 0000000000004000800000000000000a.
constexpr const char* kOffline = "00000000-0000-4000-8000-00000000000a";
constexpr const char* kMicrosoft = "11111111-2222-4333-8444-555555555555";
constexpr const char* kToken = "mc-access-token-of-the-test-account";

// GoogleTest builds a new fixture for each test, so no instance, account or event carries over
// from one test to another.
class Launch : public ::testing::Test {
 protected:
  // A skip here keeps the test's body from running, but TearDown still runs; with no game log it
  // finds nothing to kill.
  void SetUp() override {
    if (!test::fake_game_jar() || !test::real_java())
      GTEST_SKIP() << "no JDK (javac, jar, java) on this machine";
    test::install_fake_game(data, kVersion);
    // The accounts are written straight to the store, so no sign-in is needed. The Microsoft one
    // has no tokens yet: the test that plays with it saves them itself.
    auth::AccountsStore store;
    store.accounts.push_back({kOffline, "Steve", auth::AccountKind::Offline, 1});
    store.accounts.push_back({kMicrosoft, "Alex", auth::AccountKind::Microsoft, 2});
    ASSERT_TRUE(auth::save_accounts(recorder, store));
  }

  struct Answer {
    bool ok = false;
    // The command's result when ok is true, otherwise its error text as a JSON string.
    Json value;
  };
  Answer call(const std::string& command, Json args) {
    test::CommandAnswer answer = commands.call(recorder, command, std::move(args));
    // Reading the value back from its text gives a plain Json to compare with, whatever JSON type
    // the harness holds.
    return {answer.ok, Json::parse(answer.value.dump())};
  }

  // A failure is only recorded with EXPECT_TRUE, because the ASSERT macros cannot be used in a
  // function that returns a value. Callers pass the game's mode and exit code in jvm_args.
  std::string create_instance(const std::string& jvm_args) {
    // The instance asks for 1024 MB while launch() asks for 2048, so the game's opening line tells
    // which of the two counts: it must end with 1024.
    Answer created = call("create_instance", {{"payload",
                                               {{"name", "Mi mundo"},
                                                {"version", kVersion},
                                                {"loader", "Vanilla"},
                                                {"memoryMb", 1024},
                                                {"jvmArgs", jvm_args}}}});
    EXPECT_TRUE(created.ok) << created.value.dump();
    return created.value.value("id", "");
  }

  // Returns with the command's answer, not with the game's end. The Java path is always given, so
  // these launches do not depend on which Java the launcher would find by itself.
  Answer launch(const std::string& id, const std::string& account = kOffline) {
    return call("launch_minecraft_instance", {{"config",
                                               {{"instanceId", id},
                                                {"accountId", account},
                                                {"ramMb", 2048},
                                                {"javaPath", test::real_java()->string()}}}});
  }

  std::vector<std::string> log_lines() const {
    std::vector<std::string> out;
    for (const auto& e : recorder.events_named("game-log")) out.push_back(e.payload.at("line"));
    return out;
  }
  // Compares whole lines, so a line with anything before or after the text does not count.
  bool logged(const std::string& line) const {
    auto lines = log_lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  // Looks every 10 ms, at most 2000 times, so it gives up after about 20 seconds. The last look
  // after the loop catches a line that came during the final sleep.
  bool wait_for_line(const std::string& line) const {
    for (int i = 0; i < 2000 && !logged(line); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return logged(line);
  }
  Json running() { return call("get_running_instances", Json::object()).value; }

  // The children the fake game left behind, from its log; the test ends them.
  std::vector<pid_t> orphans() const {
    std::vector<pid_t> pids;
    // The prefix is 16 characters long, so substr(16) leaves the number alone: "fake-game child
    // 4242" gives 4242.
    for (const std::string& line : log_lines())
      if (line.starts_with("fake-game child ")) pids.push_back(std::stoi(line.substr(16)));
    return pids;
  }
  // The children outlive their game, and a failed ASSERT leaves the test's body early, so they are
  // killed here, where every outcome passes.
  void TearDown() override {
    for (pid_t pid : orphans()) ::kill(pid, SIGKILL);
  }

  // The order of these members matters: data is built from work and recorder from data. They are
  // destroyed in reverse, so the commands go before the recorder they report to, and the folder is
  // removed last.
  test::TempDir work;
  const fs::path data = work / "data";
  test::EventRecorder recorder{data};
  test::CommandHarness commands;
};

TEST_F(Launch, AGameRunsFromItsFirstLineToItsExit) {
  // The game is to exit with 3, as checked below. The -Xmx8G is there to disagree with the
  // instance's 1024 MB, which the opening line must still announce.
  const std::string id = create_instance("-Dfake.code=3 -Xmx8G");
  const fs::path instance = data / "instances" / id;
  ASSERT_FALSE(id.empty());
  // Taken before the launch, so the time measured from here covers the game's whole life.
  const auto started = std::chrono::steady_clock::now();
  Answer answer;
  {
    // The launcher's own settings never reach the game.
    test::ScopedEnv launcher_setting("QUARN_CURSEFORGE_API_KEY", "key-of-the-launcher");
    // A child process gets its environment when it is started, so the setting has to stand only
    // during this call. The line "env null" checked below is the game's side of it.
    answer = launch(id);
  }
  ASSERT_TRUE(answer.ok) << answer.value.dump();
  EXPECT_TRUE(answer.value.is_null());
  ASSERT_TRUE(recorder.wait_for("game-exit", 30000));
  // Cut down to whole seconds like the reported duration, so the two can be compared: a game of
  // 2.4 s within a wait of 2.9 s gives 2 and 2, never more than the wait.
  const auto waited =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started);

  const auto logs = recorder.events_named("game-log");
  ASSERT_FALSE(logs.empty());
  const std::string first = logs.front().payload.at("line");
  EXPECT_TRUE(first.starts_with("Iniciando Mi mundo (fake-1 · Vanilla) con Java ")) << first;
  EXPECT_TRUE(first.ends_with(" y 1024 MB RAM...")) << first;
  // Compared as text, since this also fixes the order of the keys and the absence of spaces, which
  // a parsed payload would not show.
  EXPECT_EQ(logs.front().payload_text.rfind(R"({"instanceId":")" + id + R"(","level":"INFO","line":)", 0),
            0u);
  // Offline: no secret, but the value after the token option is hidden all the same.
  EXPECT_TRUE(
      logged("[main/INFO]: args --username Steve --uuid 0000000000004000800000000000000a --accessToken "
             "[REDACTADO] --gameDir " +
             instance.string() + " --version fake-1"));
  EXPECT_TRUE(logged("[main/INFO]: cwd " + instance.string()));
  EXPECT_TRUE(logged("[main/INFO]: env null"));
  // The stream with bytes that are not UTF-8 goes on past them, and so does the other one.
  EXPECT_TRUE(logged("bad \uFFFD\uFFFD"));
  EXPECT_TRUE(logged("stderr after the bad bytes"));
  EXPECT_TRUE(logged("[main/INFO]: stdout goes on"));

  const auto exits = recorder.events_named("game-exit");
  ASSERT_EQ(exits.size(), 1u);
  EXPECT_EQ(exits[0].payload.at("exitCode"), 3);
  // Whole seconds of the game's life: never more than the test waited (a loaded machine takes
  // more than a second to start a JVM, so the exact figure is not fixed).
  const auto& duration = exits[0].payload.at("durationSeconds");
  // Checked before the value is read as an integer, so a duration with decimals fails instead of
  // being cut.
  ASSERT_TRUE(duration.is_number_integer()) << duration.dump();
  EXPECT_GE(duration.get<std::int64_t>(), 0);
  EXPECT_LE(duration.get<std::int64_t>(), waited.count());
  // An exit code other than 0 is not a crash by itself: this run ends with 3 and reports none.
  EXPECT_TRUE(recorder.events_named("game-crash").empty());
  // Asked right after game-exit with no wait, so the instance has to be off the list before that
  // event goes out.
  EXPECT_EQ(running(), Json::array());

  std::ifstream record(instance / "instance.json");
  EXPECT_TRUE(Json::parse(record).at("lastPlayed").is_number_integer());
}

TEST_F(Launch, TheAccessTokenNeverReachesTheLogAndAnOutOfMemoryErrorIsExplained) {
  auth::MicrosoftTokens tokens{"ms", "refresh", kToken, 32503680000, "client", "azure_device"};
  // The tokens are kept under the account's id, apart from the account list, and have to be there
  // before the launch. They are deleted once the game has ended.
  ASSERT_TRUE(auth::save_microsoft_tokens(kMicrosoft, tokens));
  const std::string id = create_instance("-Dfake.mode=oom");
  Answer answer = launch(id, kMicrosoft);
  ASSERT_TRUE(answer.ok) << answer.value.dump();
  ASSERT_TRUE(recorder.wait_for("game-exit", 30000));
  (void)auth::delete_microsoft_tokens(kMicrosoft);

  // Goes through events of every name, not just the log, because a token in a crash or exit
  // payload would be just as exposed.
  for (const auto& e : recorder.events())
    EXPECT_EQ(e.payload_text.find(kToken), std::string::npos) << e.payload_text;
  // Shows that the game did print the token and that it was replaced. Without this line the loop
  // above would also pass if the token had never been printed. The mark differs from the
  // [REDACTADO] put after the --accessToken option.
  EXPECT_TRUE(logged("[main/WARN]: session [TOKEN REDACTADO]"));

  const auto crashes = recorder.events_named("game-crash");
  ASSERT_EQ(crashes.size(), 1u);
  // ordered_json keeps the keys as written here, so the comparison of texts covers their order
  // too, and missingMod must be present as null, not left out.
  EXPECT_EQ(crashes[0].payload_text,
            nlohmann::ordered_json(
                {{"instanceId", id},
                 {"errorType", "OUT_OF_MEMORY"},
                 {"title", "Memoria RAM insuficiente"},
                 {"solution",
                  "Minecraft agotó la memoria asignada. Aumenta el límite de RAM en Ajustes (4 GB o más para "
                  "modpacks)."},
                 {"missingMod", nullptr}})
                .dump());
  const auto exits = recorder.events_named("game-exit");
  ASSERT_EQ(exits.size(), 1u);
  EXPECT_EQ(exits[0].payload.at("exitCode"), 1);
  // Every line of the game comes before its crash and its end.
  const auto all = recorder.events();
  // One crash and one exit are already asserted, so there are at least two events and size() - 2
  // cannot wrap around.
  EXPECT_EQ(all.back().name, "game-exit");
  EXPECT_EQ(all[all.size() - 2].name, "game-crash");
}

TEST_F(Launch, ARunningGameIsListedRefusesASecondLaunchAndStopsWithCode1) {
  const std::string id = create_instance("-Dfake.mode=wait");
  ASSERT_TRUE(launch(id).ok);
  // The stop below is meant for a game that is fully up, so the test waits for the game's own word
  // and not just for the launch's answer.
  ASSERT_TRUE(wait_for_line("fake-game ready"));
  EXPECT_EQ(running(), Json::array({id}));

  Answer again = launch(id);
  EXPECT_FALSE(again.ok);
  EXPECT_EQ(again.value, "Esta instancia ya se encuentra en ejecución.");

  Answer stopped = call("stop_minecraft_instance", {{"instanceId", id}});
  // The answer is true when there was a game to stop. The same call after the exit gives false,
  // which is not an error.
  EXPECT_EQ(stopped.value, true);
  ASSERT_TRUE(recorder.wait_for("game-exit", 30000));
  EXPECT_EQ(recorder.events_named("game-exit")[0].payload.at("exitCode"), 1);
  EXPECT_EQ(running(), Json::array());
  EXPECT_EQ(call("stop_minecraft_instance", {{"instanceId", id}}).value, false);

  // A malformed id is an error, unlike a well-formed id with no game running, which only answers
  // false.
  Answer bad = call("stop_minecraft_instance", {{"instanceId", "ABC"}});
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.value, "ID de instancia inválido.");
}

// The game exits while a child it started in a session of its own still holds its outputs: the
// game's run ends with its own exit (the child sleeps far longer than the test waits).
TEST_F(Launch, AGameEndsAtItsOwnExitThoughAChildItLeftHoldsItsOutputs) {
  const std::string id = create_instance("-Dfake.mode=orphan -Dfake.code=4");
  ASSERT_TRUE(launch(id).ok);
  // The child keeps the game's outputs open, so a launcher that waited for them to close would not
  // send this event in time.
  ASSERT_TRUE(recorder.wait_for("game-exit", 60000));
  auto exits = recorder.events_named("game-exit");
  ASSERT_EQ(exits.size(), 1u);
  EXPECT_EQ(exits[0].payload.at("exitCode"), 4);
  EXPECT_EQ(recorder.events().back().name, "game-exit");
  // Ending at the game's exit must not cost what the game had already written.
  EXPECT_TRUE(logged("[main/INFO]: stdout goes on"));
  const std::vector<pid_t> children = orphans();
  ASSERT_EQ(children.size(), 1u);
  // Signal 0 sends nothing and only asks whether the process exists. If the child were gone,
  // nothing would be holding the outputs and the test would prove nothing.
  EXPECT_EQ(::kill(children[0], 0), 0) << "the child still runs";
  EXPECT_EQ(running(), Json::array());

  // The instance starts again at once.
  Answer again = launch(id);
  ASSERT_TRUE(again.ok) << again.value.dump();
  // The first run's game-exit is still recorded, so waiting for the name alone would return at
  // once. The loop counts up to two exits instead, for about 60 seconds at most.
  for (int i = 0; i < 6000 && recorder.events_named("game-exit").size() < 2; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(recorder.events_named("game-exit").size(), 2u);
}

// A stop reaches the game while such a child holds its outputs, and the run ends at once.
TEST_F(Launch, AStopEndsAGameWhoseChildHoldsItsOutputs) {
  const std::string id = create_instance("-Dfake.mode=orphan-wait");
  ASSERT_TRUE(launch(id).ok);
  ASSERT_TRUE(wait_for_line("fake-game ready"));
  EXPECT_EQ(call("stop_minecraft_instance", {{"instanceId", id}}).value, true);
  ASSERT_TRUE(recorder.wait_for("game-exit", 60000));
  EXPECT_EQ(recorder.events_named("game-exit")[0].payload.at("exitCode"), 1);
  EXPECT_EQ(running(), Json::array());
  EXPECT_EQ(call("stop_minecraft_instance", {{"instanceId", id}}).value, false);
  // The stop ends the game alone: the child is still there afterwards and is left for TearDown.
  ASSERT_EQ(orphans().size(), 1u);
  EXPECT_EQ(::kill(orphans()[0], 0), 0) << "the child still runs";
}

TEST_F(Launch, TwoLaunchesRacingForOneInstanceLeaveOneGame) {
  const std::string id = create_instance("-Dfake.mode=wait");
  std::vector<std::future<Answer>> launches;
  // std::launch::async gives each call a thread of its own; a deferred one would run only at
  // get(), one after the other, with no race. The lambda holds id by reference, which is sound
  // because all the futures are collected before the test ends.
  for (int i = 0; i < 4; ++i) launches.push_back(std::async(std::launch::async, [&] { return launch(id); }));
  int started = 0;
  for (auto& f : launches) {
    // The three calls that lose must all be refused with the usual message, whichever thread wins.
    Answer a = f.get();
    if (a.ok)
      ++started;
    else
      EXPECT_EQ(a.value, "Esta instancia ya se encuentra en ejecución.");
  }
  EXPECT_EQ(started, 1);
  ASSERT_TRUE(wait_for_line("fake-game ready"));
  EXPECT_EQ(running(), Json::array({id}));
  EXPECT_EQ(call("stop_minecraft_instance", {{"instanceId", id}}).value, true);
  ASSERT_TRUE(recorder.wait_for("game-exit", 30000));
  EXPECT_EQ(running(), Json::array());
  // A second game started by mistake would show up here as a second exit.
  EXPECT_EQ(recorder.events_named("game-exit").size(), 1u);
  EXPECT_EQ(
      recorder.events_named("game-log").front().payload.at("line").get<std::string>().rfind("Iniciando", 0),
      0u);
}

TEST_F(Launch, FailuresLeaveNoTraceBehind) {
  const std::string id = create_instance("");
  // Each case is wrong in one thing only, the id, the account or the Java path, so the exact error
  // shows which check spoke.
  struct Case {
    Json config;
    std::string error;
  } cases[] = {
      {{{"instanceId", "not-an-id"}, {"accountId", kOffline}, {"ramMb", 1}}, "ID de instancia inválido."},
      {{{"instanceId", id}, {"accountId", "nobody"}, {"ramMb", 1}}, "La cuenta seleccionada no existe."},
      {{{"instanceId", id}, {"accountId", kOffline}, {"ramMb", 1}, {"javaPath", "/nowhere/bin/java"}},
       "[JAVA_REQUIRED:17] No se pudo ejecutar Java en «/nowhere/bin/java». Instala Java 17 o corrige la "
       "ruta en "
       "Ajustes."},
  };
  for (const auto& c : cases) {
    Answer a = call("launch_minecraft_instance", {{"config", c.config}});
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.value, c.error);
  }
  // The config lacks the account and the memory, so it is refused while the arguments are read.
  // Only the start of the message is fixed; the detail after it is left open.
  Answer missing = call("launch_minecraft_instance", {{"config", {{"instanceId", id}}}});
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.value.get<std::string>().rfind(
                "invalid args `config` for command `launch_minecraft_instance`", 0),
            0u);

  // A Java that probes but cannot be started: nothing is listed and the record is unchanged.
  const fs::path fake_java = work / "jdk/bin/java";
  // The release file beside bin answers the question of the version, so this Java passes the
  // probe. The java file is plain text without execute permission, so the failure comes only when
  // the process is started.
  fs::create_directories(fake_java.parent_path());
  std::ofstream(work / "jdk/release") << "JAVA_VERSION=\"17.0.1\"\n";
  std::ofstream(fake_java) << "not a program";
  // The whole record is kept as bytes and compared at the end, so even a lastPlayed written by a
  // launch that failed would be noticed.
  const std::string before = [&] {
    std::ifstream in(data / "instances" / id / "instance.json");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  Answer a = call(
      "launch_minecraft_instance",
      {{"config", {{"instanceId", id}, {"accountId", kOffline}, {"ramMb", 1}, {"javaPath", fake_java}}}});
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.value.get<std::string>().rfind("No se pudo ejecutar Java ('" + fake_java.string() + "'): ", 0),
            0u)
      << a.value;
  // A Java found on PATH in a folder whose path is not UTF-8, which Java would be told as another
  // folder: refused before it starts.
  const fs::path latin1_bin = work / "bin-\xF1";
  // The single byte F1 ends the name and is not valid UTF-8, so the error shows it as the
  // replacement character. The link leads to a working Java, which leaves the path as the only
  // thing wrong.
  fs::create_directories(latin1_bin);
  fs::create_symlink(*test::real_java(), latin1_bin / "java");
  {
    // Such a path cannot be written in the JSON arguments, so it comes in through PATH, which for
    // this block holds no other folder where "java" could be found.
    const test::ScopedEnv path("PATH", latin1_bin.string());
    Answer named =
        call("launch_minecraft_instance",
             {{"config", {{"instanceId", id}, {"accountId", kOffline}, {"ramMb", 1}, {"javaPath", "java"}}}});
    EXPECT_FALSE(named.ok);
    EXPECT_EQ(named.value, "No se puede iniciar el juego: la ruta de Java «" +
                               (work / "bin-\uFFFD/java").string() +
                               "» no es texto UTF-8 válido. Elige otra instalación de Java.");
  }
  // Covers all the failed launches above: not even the opening line that announces a game was
  // sent.
  EXPECT_TRUE(recorder.events_named("game-log").empty());
  std::ifstream after(data / "instances" / id / "instance.json");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(after), {}), before);
  EXPECT_EQ(running(), Json::array());
  // Failed launches give the instance back.
  fs::remove(data / "minecraft_core/versions" / kVersion / (std::string(kVersion) + ".json"));
  // The answer is about the missing version file. Had one of the failed launches kept the run
  // lock, it would say that the instance is already running.
  EXPECT_EQ(launch(id).value,
            "Esta instancia todavía no está instalada en disco. Instálala primero antes de jugar.");
}

// An instance folder moved elsewhere with a link left in its place: the link is never followed, so
// the instance does not start, and the answer says why (not that the instance is gone or going).
TEST_F(Launch, ALinkInPlaceOfTheInstanceFolderIsRefusedForWhatItIs) {
  const std::string id = create_instance("");
  const fs::path folder = data / "instances" / id;
  const fs::path elsewhere = work / "elsewhere";
  // The folder is moved whole, so the link leads to a complete instance. The launch would find all
  // it needs there if it followed the link, and only the link itself can be the reason for the
  // refusal.
  fs::rename(folder, elsewhere);
  fs::create_directory_symlink(elsewhere, folder);
  // Sorted because directory_iterator gives entries in no fixed order, and the two listings are
  // compared as they stand.
  const auto listing = [&] {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(elsewhere)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::string> before = listing();
  std::ifstream record(elsewhere / "instance.json");
  const std::string record_before(std::istreambuf_iterator<char>(record), {});

  Answer answer = launch(id);
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.value, "No se puede iniciar la instancia: en el lugar de su carpeta (instances/" + id +
                              ") hay un enlace, y un enlace en ese lugar nunca se sigue. Pon allí la carpeta "
                              "misma de la instancia y vuelve a intentarlo.");
  EXPECT_TRUE(recorder.events_named("game-log").empty());
  EXPECT_EQ(running(), Json::array());
  EXPECT_EQ(listing(), before) << "no run lock was made behind the link";
  std::ifstream after(elsewhere / "instance.json");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(after), {}), record_before);
}

// The launch's first step alone: the game's command for the instance, nothing started, and the
// instance's run lock held by the answer for as long as it lives.
TEST_F(Launch, ThePreparationStartsNothingAndHoldsTheRunLockWhileItLives) {
  const std::string id = create_instance("-Dfake.prepared=yes");
  const fs::path folder = data / "instances" / id;
  const auto instance_id = instances::InstanceId::check(id);
  ASSERT_TRUE(instance_id.ok());
  const launch::LaunchConfig config{id, kOffline, 2048, test::real_java()->string()};
  {
    // The inner block sets how long the preparation lives: the lock is held until its closing
    // brace, and the checks after it expect the lock to be free.
    auto prepared =
        launch::prepare_launch(recorder, *instance_id, config, launch::system_java_lookup(recorder));
    ASSERT_TRUE(prepared.ok()) << prepared.error();
    EXPECT_EQ(prepared->instance.id, id);
    EXPECT_EQ(prepared->request.working_dir, folder);
    const auto& args = prepared->request.args;
    EXPECT_NE(std::find(args.begin(), args.end(), "-Dfake.prepared=yes"), args.end());
    EXPECT_TRUE(prepared->run_lock.held());
    // An offline account has no token, so the game is given "0" in its place.
    EXPECT_EQ(prepared->access_token, "0");

    // The lock also holds against a launch from this same process, though no game is running or
    // listed.
    Answer second = launch(id);
    EXPECT_FALSE(second.ok);
    EXPECT_EQ(second.value, "Esta instancia ya se encuentra en ejecución.");
  }
  EXPECT_TRUE(recorder.events_named("game-log").empty());
  EXPECT_EQ(running(), Json::array());
  // Claims the lock directly, which works only if the preparation has released it. The claim
  // itself is a temporary and ends with this statement.
  EXPECT_TRUE(launch::claim_instance_run_lock(folder).ok()) << "the lock went with the answer";
}

}  // namespace

}  // namespace launch_test
