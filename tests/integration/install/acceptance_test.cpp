// The whole road as the front end takes it, through the real dispatcher in the quarn-invoke
// tool: create an instance, then install it from the loopback mirror.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "integration/install/synthetic_version.h"
#include "support/invoke_tool.h"

namespace acceptance_test {

using namespace quarn;
using Json = nlohmann::json;
using quarn::test::FixtureResponse;
namespace fs = std::filesystem;

namespace {

// The tool's output, one JSON value per line.
struct Invocation {
  int exit_code = -1;
  std::vector<Json> lines;
};

Invocation invoke(const std::vector<std::string>& args) {
  test::ToolRun run = test::run_quarn_invoke(args);
  Invocation parsed{run.exit_code, {}};
  for (const auto& line : run.lines) parsed.lines.push_back(Json::parse(line));
  return parsed;
}

std::string printed(const Invocation& run) {
  std::string out;
  for (const auto& line : run.lines) out += line.dump() + "\n";
  return out;
}

// Creates an instance of the synthetic version and answers its id.
std::string create_instance(const fs::path& data) {
  Invocation created = invoke(
      {"--data-dir", data.string(), "create_instance",
       Json{{"payload", {{"name", "Prueba"}, {"version", test::kVersion}, {"loader", "Vanilla"}}}}.dump()});
  EXPECT_EQ(created.exit_code, 0) << printed(created);
  return created.lines.empty() ? std::string() : created.lines.back().value("id", "");
}

// The arguments of an installation of the synthetic version from the mirror.
std::vector<std::string> install_args(const test::HttpsFixtureServer& server, const fs::path& data,
                                      const std::string& id) {
  std::vector<std::string> args = {"--data-dir", data.string(), "--ca-file", server.ca_file().string()};
  for (const char* host : {"piston-meta.mojang.com", "piston-data.mojang.com", "libraries.minecraft.net",
                           "maven.fabricmc.net", "resources.download.minecraft.net"}) {
    args.push_back("--connect-to");
    args.push_back(server.connect_to(host));
  }
  args.push_back("install_minecraft_instance");
  args.push_back(Json{
      {"instanceId", id},
      {"mcVersion", test::kVersion},
      {"loader", "Vanilla"},
      {"loaderVersion", nullptr},
      {"javaPath",
       nullptr}}.dump());
  return args;
}

std::vector<fs::path> part_files_below(const fs::path& root) {
  std::vector<fs::path> out;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.path().extension() == ".part") out.push_back(e.path());
  return out;
}

// A mirror holding the synthetic version and a data directory with one instance of it.
class Acceptance : public ::testing::Test {
 protected:
  test::TempDir work;
  test::HttpsFixtureServer server;
  test::Mirror mirror{server};
  test::SyntheticVersion version{mirror};
  const fs::path data = work / "data";
  const std::string id = create_instance(data);
};

TEST_F(Acceptance, CreatedInstanceInstallsThroughTheDispatcher) {
  ASSERT_FALSE(id.empty());
  EXPECT_FALSE(
      Json::parse(test::slurp(data / "instances" / id / "instance.json")).at("installed").get<bool>());

  Invocation installed = invoke(install_args(server, data, id));
  ASSERT_EQ(installed.exit_code, 0) << printed(installed);
  EXPECT_EQ(installed.lines.back(), "Instancia " + id + " instalada y verificada (SHA-1).");

  std::vector<Json> events;
  for (const auto& line : installed.lines)
    if (line.is_object() && line.value("event", "") == "install-progress")
      events.push_back(line.at("payload"));
  ASSERT_FALSE(events.empty());
  int final_events = 0;
  for (const auto& e : events) final_events += e.at("status") != "installing";
  EXPECT_EQ(final_events, 1);
  EXPECT_EQ(events.back().at("status"), "installed");
  EXPECT_EQ(events.back().at("percent"), 100);
  EXPECT_EQ(events.front().at("percent"), 2);

  Invocation versions = invoke({"--ca-file", server.ca_file().string(), "--connect-to",
                                server.connect_to("piston-meta.mojang.com"), "fetch_minecraft_versions"});
  ASSERT_EQ(versions.exit_code, 0) << printed(versions);
  EXPECT_EQ(versions.lines.back(), Json::parse(R"([{"id":"quarn-test-1","type":"release",
                                                   "releaseTime":"2024-01-01T00:00:00+00:00"}])"));

  Json record = Json::parse(test::slurp(data / "instances" / id / "instance.json"));
  EXPECT_TRUE(record.at("installed").get<bool>());
  EXPECT_EQ(test::files_below(data / "minecraft_core"), version.core_files());
}

// kill -9 in the middle of a download leaves its temporary file; the next installation that
// reaches the same file removes it, and nothing else is left over.
TEST_F(Acceptance, TemporaryFilesOfAKilledInstallationGoWithTheNext) {
  ASSERT_FALSE(id.empty());

  // The client jar trickles in, so the first run is surely inside that download when killed.
  FixtureResponse slow = FixtureResponse::text("client jar bytes");
  slow.chunk_size = 1;
  slow.delay_between_chunks = std::chrono::milliseconds(500);
  server.add("/v1/objects/c/client.jar", slow, "", "piston-data.mojang.com");
  const fs::path version_dir = data / "minecraft_core" / "versions" / test::kVersion;

  const pid_t first = test::start_quarn_invoke(install_args(server, data, id));
  ASSERT_GT(first, 0);
  // The version profile downloads through a temporary file of the same stem just before; once
  // the jar is asked for, a temporary file there is the jar's.
  const auto jar_requested = [&] {
    for (const auto& r : server.requests())
      if (r.path == "/v1/objects/c/client.jar") return true;
    return false;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!(jar_requested() && fs::exists(version_dir) && !part_files_below(version_dir).empty()) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ::kill(first, SIGKILL);
  int status = 0;
  ::waitpid(first, &status, 0);
  const auto leftovers = part_files_below(data);
  ASSERT_EQ(leftovers.size(), 1u) << "the killed run was not caught inside the download";
  EXPECT_EQ(leftovers[0].parent_path(), version_dir);

  mirror.serve("https://piston-data.mojang.com/v1/objects/c/client.jar", "client jar bytes");
  Invocation second = invoke(install_args(server, data, id));
  ASSERT_EQ(second.exit_code, 0) << printed(second);
  EXPECT_EQ(second.lines.back(), "Instancia " + id + " instalada y verificada (SHA-1).");
  EXPECT_TRUE(part_files_below(data).empty());
  EXPECT_EQ(test::files_below(data / "minecraft_core"), version.core_files());
}

}  // namespace

}  // namespace acceptance_test
