// The whole road as the page takes it, each step through the real dispatcher in the quarn-invoke
// tool: create an instance, install it from the loopback mirror, launch it, read its log to the
// game's end.
#include <gtest/gtest.h>

#include <fstream>

#include "integration/install/mirror.h"
#include "support/fake_game.h"
#include "support/invoke_tool.h"
#include "support/temp_dir.h"

namespace acceptance_test {

using namespace quarn;
using Json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Four runs of the tool follow one another over the same data folder, so a later step knows of an
// earlier one only what is on disk and the ids taken from the last line the earlier run printed.
// The mirror must have the version published before the install asks for it, and the launch needs
// both the installed instance and the account. Each run has to exit with 0 before the next begins,
// and a failure shows all the lines it printed.
constexpr const char* kVersion = "fake-acceptance-1";

// Reads bytes as they are, since the same string is served, hashed and measured. A file that
// cannot be opened gives an empty string, not an error.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

struct ToolOutput {
  int exit_code = -1;
  std::vector<Json> lines;
  std::string printed() const {
    std::string out;
    for (const auto& l : lines) out += l.dump() + "\n";
    return out;
  }
  // Payloads of the events with this name, in the order printed. A command's own answer shares the
  // output and may be no object at all, on which value() would throw, hence the check before it.
  std::vector<Json> events(const std::string& name) const {
    std::vector<Json> out;
    for (const auto& l : lines)
      if (l.is_object() && l.value("event", "") == name) out.push_back(l.at("payload"));
    return out;
  }
};

// A line that is not JSON makes parse throw, so the test also fails if the tool prints stray text.
ToolOutput invoke(const std::vector<std::string>& args) {
  test::ToolRun run = test::run_quarn_invoke(args);
  ToolOutput parsed{run.exit_code, {}};
  for (const auto& line : run.lines) parsed.lines.push_back(Json::parse(line));
  return parsed;
}

}  // namespace

TEST(LaunchAcceptance, CreateInstallLaunchAndFollowTheGameToItsEnd) {
  const auto jar = test::fake_game_jar();
  const auto java = test::real_java();
  if (!jar || !java) GTEST_SKIP() << "no JDK (javac, jar, java) on this machine";

  test::TempDir work;
  const std::string data = (work / "data").string();
  test::HttpsFixtureServer server;
  test::Mirror mirror(server);
  const std::string client_url = "https://piston-data.mojang.com/v1/objects/f/client.jar";
  const std::string client = slurp(*jar);
  const std::string index_url = "https://piston-meta.mojang.com/v1/packages/i/fake.json";
  Json profile = test::fake_game_profile(kVersion);
  // What serve returns goes in as the sha1, next to the size of the same string, so the profile
  // describes exactly the bytes served. This must be filled in before the profile is published.
  profile["downloads"] = {
      {"client", {{"url", client_url}, {"sha1", mirror.serve(client_url, client)}, {"size", client.size()}}}};
  // The index lists no objects, so it names no asset to download.
  profile["assetIndex"] = {
      {"id", "fake"}, {"url", index_url}, {"sha1", mirror.serve(index_url, R"({"objects":{}})")}};
  mirror.publish_version(kVersion, profile);

  ToolOutput created =
      invoke({"--data-dir", data, "create_instance",
              Json{{"payload", {{"name", "Prueba"}, {"version", kVersion}, {"loader", "Vanilla"}}}}.dump()});
  ASSERT_EQ(created.exit_code, 0) << created.printed();
  const std::string id = created.lines.back().at("id");

  // The profile keeps the public host names in its URLs, so each of the two hosts needs its own
  // --connect-to pair, and the fixture's CA file lets its certificate be accepted. The options go
  // before the command's name.
  std::vector<std::string> install = {"--data-dir", data, "--ca-file", server.ca_file().string()};
  for (const char* host : {"piston-meta.mojang.com", "piston-data.mojang.com"}) {
    install.push_back("--connect-to");
    install.push_back(server.connect_to(host));
  }
  install.push_back("install_minecraft_instance");
  install.push_back(Json{
      {"instanceId", id},
      {"mcVersion", kVersion},
      {"loader", "Vanilla"},
      {"loaderVersion", nullptr},
      {"javaPath",
       nullptr}}.dump());
  ToolOutput installed = invoke(install);
  ASSERT_EQ(installed.exit_code, 0) << installed.printed();

  ToolOutput account = invoke({"--data-dir", data, "create_offline_account", R"({"username":"Steve"})"});
  ASSERT_EQ(account.exit_code, 0) << account.printed();
  const std::string account_id = account.lines.back().at("activeAccountId");

  ToolOutput game = invoke(
      {"--data-dir", data, "--until", "game-exit", "launch_minecraft_instance",
       Json{{"config",
             {{"instanceId", id}, {"accountId", account_id}, {"ramMb", 2048}, {"javaPath", java->string()}}}}
           .dump()});
  ASSERT_EQ(game.exit_code, 0) << game.printed();
  const auto logs = game.events("game-log");
  // Stops here on a short log, because front() below needs at least one line.
  ASSERT_GE(logs.size(), 5u) << game.printed();
  // rfind with position 0 matches only at the very start, so 0 means the line begins this way. The
  // Java version that follows depends on the machine and is left open.
  EXPECT_EQ(logs.front().at("line").get<std::string>().rfind(
                "Iniciando Prueba (" + std::string(kVersion) + " · Vanilla) con Java ", 0),
            0u);
  bool echoed = false;
  for (const auto& l : logs)
    echoed |= l.at("line").get<std::string>().find("--username Steve") != std::string::npos;
  EXPECT_TRUE(echoed) << game.printed();
  const auto exits = game.events("game-exit");
  ASSERT_EQ(exits.size(), 1u) << game.printed();
  EXPECT_EQ(exits[0].at("instanceId"), id);
  EXPECT_EQ(exits[0].at("exitCode"), 0);
  EXPECT_TRUE(game.events("game-crash").empty());
}

}  // namespace acceptance_test
