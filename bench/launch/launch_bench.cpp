// Three figures of the launch:
//  1. preparation: the launch's first step, prepare_launch, from the instance record to the game's
//     command line, for an instance with 300 libraries and a loader profile on disk (median of the
//     runs; nothing is started, and each run lets go of the run lock, so every run prepares from
//     scratch);
//  2. log path, through the real dispatcher: FakeGame on the machine's JVM prints 200,000 lines as fast as it
//  can, each
//     carrying a value to redact, and the lines reaching the event sink per second are counted
//     from the first of the game's lines to its last;
//  3. placeholders: the substitution of one 1 MiB argument made of "${" openings and a single
//     "}" at its end (median of 5 runs).
//
//   build/bench/launch/bench_launch [--runs 50] [--libraries 300] [--lines 200000]
#include <algorithm>
#include <cstdio>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "auth/accounts.h"
#include "bench/support/cli.h"
#include "bench/support/figures.h"
#include "instances/paths.h"
#include "launch/java_lookup.h"
#include "launch/launch.h"
#include "launch/placeholders.h"
#include "support/command_harness.h"
#include "support/fake_game.h"
#include "support/temp_dir.h"

using quarn::bench::Clock;
using Json = nlohmann::json;
namespace fs = std::filesystem;
using namespace quarn;

namespace {

constexpr const char* kVersion = "bench-1";
constexpr const char* kAccount = "00000000-0000-4000-8000-00000000000b";

// Counts game-log lines and notes when the first line of the game and the last one arrived.
class Sink final : public framework::AppHandle {
 public:
  explicit Sink(fs::path data) : data_(std::move(data)) {}
  void emit(std::string_view event, const nlohmann::ordered_json& payload) override {
    if (event == "game-log") {
      const std::string text = payload.dump();  // what the page would be sent
      const auto now = Clock::now();
      std::lock_guard lock(mutex_);
      if (++lines_ == 2) first_game_line_ = now;  // the first is the launcher's own
      last_line_ = now;
      redacted_ += text.find("[REDACTADO]") != std::string::npos;
    } else if (event == "game-exit") {
      exited_.set_value();
    }
  }
  fs::path data_dir() const override { return data_; }
  Result<void> open_url(const std::string&) override { return {}; }
  Result<void> open_path(const fs::path&) override { return {}; }

  std::future<void> exited() { return exited_.get_future(); }
  std::size_t lines() const { return lines_; }
  std::size_t redacted() const { return redacted_; }
  double game_seconds() const { return std::chrono::duration<double>(last_line_ - first_game_line_).count(); }

 private:
  fs::path data_;
  std::mutex mutex_;
  std::size_t lines_ = 0, redacted_ = 0;
  Clock::time_point first_game_line_, last_line_;
  std::promise<void> exited_;
};

Json library(const std::string& group, const std::string& artifact, const std::string& version) {
  std::string path = group;
  std::replace(path.begin(), path.end(), '.', '/');
  path += "/" + artifact + "/" + version + "/" + artifact + "-" + version + ".jar";
  return {{"name", group + ":" + artifact + ":" + version}, {"downloads", {{"artifact", {{"path", path}}}}}};
}

// A version with `count` libraries (some for other systems), modern arguments with rules, and a
// loader profile that replaces some of them.
void prepare_version(const fs::path& data, int count) {
  const fs::path core = data / "minecraft_core";
  Json profile = test::fake_game_profile(kVersion);
  Json libraries = Json::array();
  for (int i = 0; i < count; ++i) {
    Json lib = library("org.bench.group" + std::to_string(i % 17), "lib" + std::to_string(i),
                       "1." + std::to_string(i));
    if (i % 10 == 9) lib["rules"] = {{{"action", "allow"}, {"os", {{"name", "osx"}}}}};
    bench::write_file(core / "libraries" / lib["downloads"]["artifact"]["path"].get<std::string>(), "jar");
    libraries.push_back(lib);
  }
  profile["libraries"] = libraries;
  profile["arguments"]["jvm"] = Json::array(
      {{{"rules", {{{"action", "allow"}, {"os", {{"name", "osx"}}}}}}, {"value", {"-XstartOnFirstThread"}}},
       "-Djava.library.path=${natives_directory}",
       "-Dminecraft.launcher.brand=${launcher_name}",
       "-cp",
       "${classpath}"});
  bench::write_file(core / "versions" / kVersion / (std::string(kVersion) + ".json"), profile.dump());
  bench::write_file(core / "versions" / kVersion / (std::string(kVersion) + ".jar"), "client");
  fs::create_directories(core / "assets/virtual/fake");

  Json loader = {
      {"mainClass", "FakeGame"},
      {"libraries", Json::array()},
      {"arguments", {{"jvm", {"-DFabricMcEmu= net.minecraft.client.main.Main "}}, {"game", Json::array()}}}};
  for (int i = 0; i < 20; ++i) {
    Json lib = library("org.bench.group" + std::to_string(i % 17), "lib" + std::to_string(i),
                       "2." + std::to_string(i));
    bench::write_file(core / "libraries" / lib["downloads"]["artifact"]["path"].get<std::string>(), "jar");
    loader["libraries"].push_back(lib);
  }
  profile["loader"] = loader;
  bench::write_file(data / "loader_profile.json", loader.dump());
}

// The real dispatcher answering for the sink.
struct Harness {
  explicit Harness(const fs::path& data) : sink(data) {}
  std::pair<bool, Json> call(const std::string& command, Json args) {
    auto [ok, value] = commands.call(sink, command, std::move(args));
    return {ok, Json::parse(value.dump())};
  }
  Sink sink;
  test::CommandHarness commands;
};

std::string make_instance(Harness& h, const fs::path& data, const std::string& jvm_args) {
  auto [ok, created] = h.call(
      "create_instance",
      {{"payload", {{"name", "Bench"}, {"version", kVersion}, {"loader", "Fabric"}, {"jvmArgs", jvm_args}}}});
  if (!ok) {
    std::fprintf(stderr, "create_instance: %s\n", created.dump().c_str());
    std::exit(1);
  }
  const std::string id = created["id"];
  if (fs::exists(data / "loader_profile.json"))
    fs::copy_file(data / "loader_profile.json", data / "instances" / id / "loader_profile.json");
  return id;
}

Json launch_args(const std::string& id, const fs::path& java) {
  return {{"config",
           {{"instanceId", id}, {"accountId", kAccount}, {"ramMb", 4096}, {"javaPath", java.string()}}}};
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 50, libraries = 300, lines = 200000;
  bench::parse_command_line("bench_launch [--runs N] [--libraries N] [--lines N]", argc, argv, runs,
                            libraries, lines);
  const auto java = test::real_java();
  if (!java || !test::fake_game_jar()) {
    std::fprintf(stderr, "bench_launch: needs a JDK (java, javac, jar)\n");
    return 1;
  }

  test::TempDir work;
  const fs::path data = work / "data";
  prepare_version(data, libraries);
  bench::write_file(data / "minecraft_core/versions" / kVersion / (std::string(kVersion) + ".jar"),
                    bench::read_file(*test::fake_game_jar()));
  auth::AccountsStore store;
  store.accounts.push_back({kAccount, "Bench", auth::AccountKind::Offline, 1});

  // 1. Preparation.
  {
    Harness h(data);
    (void)auth::save_accounts(h.sink, store);
    const std::string id = make_instance(h, data, "-XX:+UseG1GC");
    const auto instance_id = instances::InstanceId::check(id);
    const launch::LaunchConfig config{id, kAccount, 4096, java->string()};
    const launch::JavaLookup lookup = launch::system_java_lookup(h.sink);
    std::vector<double> ms;
    std::size_t arguments = 0;
    for (int i = 0; i < runs + 1; ++i) {
      const auto start = Clock::now();
      auto prepared = launch::prepare_launch(h.sink, *instance_id, config, lookup);
      const double took_ms = bench::milliseconds_since(start);
      if (!prepared) {
        std::fprintf(stderr, "the preparation failed: %s\n", prepared.error().c_str());
        return 1;
      }
      arguments = prepared->request.args.size();
      if (i > 0) ms.push_back(took_ms);
    }
    const bench::Spread took = bench::spread(ms);
    std::printf(
        "preparation: %d libraries + loader profile, %zu arguments, %d runs: median %.2f ms (min %.2f, "
        "max %.2f; target < 20 ms)\n",
        libraries, arguments, runs, took.median, took.min, took.max);
  }

  // 2. Log path.
  {
    Harness h(data);
    const std::string id = make_instance(h, data,
                                         "-Dfake.mode=spam -Dfake.lines=" + std::to_string(lines) +
                                             " -Dfake.token=eyJraWQiOiJhYmMifQ.payload");
    auto exited = h.sink.exited();
    const auto start = Clock::now();
    auto [ok, answer] = h.call("launch_minecraft_instance", launch_args(id, *java));
    if (!ok) {
      std::fprintf(stderr, "launch: %s\n", answer.dump().c_str());
      return 1;
    }
    exited.wait();
    const double total = bench::seconds_since(start);
    const std::size_t game_lines = h.sink.lines() - 1;
    std::printf(
        "log path: %zu lines (%zu redacted) in %.3f s from the first to the last: %.0f lines/s "
        "(target >= 100000); %.3f s from the call to game-exit, JVM start included\n",
        game_lines, h.sink.redacted(), h.sink.game_seconds(),
        static_cast<double>(game_lines) / h.sink.game_seconds(), total);
  }

  // 3. Placeholders.
  {
    launch::PlaceholderTable table;
    launch::insert_placeholder(table, "version_name", "1.20.1");
    std::string argument;
    while (argument.size() < 1024 * 1024) argument += "${";
    argument += "}";
    std::vector<double> ms;
    std::size_t size = 0;
    for (int i = 0; i < 5; ++i) {
      const auto start = Clock::now();
      size = launch::substitute_placeholders(argument, table).size();
      ms.push_back(bench::milliseconds_since(start));
    }
    std::printf("placeholders: a %zu-byte argument of \"${\" and one \"}\" (%zu bytes out): median %.2f ms\n",
                argument.size(), size, bench::spread(ms).median);
  }
  return 0;
}
