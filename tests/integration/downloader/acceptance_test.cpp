// The whole road as the front end takes it, through the real dispatcher in the quarn-invoke
// tool: create an instance, then install it from the loopback mirror.
#include <gtest/gtest.h>

#include "integration/downloader/synthetic_version.h"
#include "support/invoke_tool.h"

using namespace quarn;
using Json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

// The tool's output, one JSON value per line.
struct Invocation {
  // Stays -1 only in an Invocation nobody has filled; invoke replaces it with the tool's own exit
  // code.
  int exit_code = -1;
  std::vector<Json> lines;
};

// Json::parse throws on a line that is not JSON, so stray text in the output fails the test here,
// before any exit code is compared.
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

}  // namespace

TEST(Acceptance, CreatedInstanceInstallsThroughTheDispatcher) {
  test::TempDir work;
  test::HttpsFixtureServer server;
  test::Mirror mirror(server);
  test::SyntheticVersion version(mirror);
  const fs::path data = work / "data";

  Invocation created = invoke(
      {"--data-dir", data.string(), "create_instance",
       Json{{"payload", {{"name", "Prueba"}, {"version", test::kVersion}, {"loader", "Vanilla"}}}}.dump()});
  // An assertion that stops the test, since back() on an empty list of lines would be undefined
  // behaviour.
  ASSERT_EQ(created.exit_code, 0) << printed(created);
  const std::string id = created.lines.back().at("id");
  EXPECT_FALSE(created.lines.back().at("installed").get<bool>());

  // Each host is redirected on its own, so the URLs keep their real host names while the
  // connections go to the mirror, whose certificate is accepted through --ca-file.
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
  Invocation installed = invoke(args);
  ASSERT_EQ(installed.exit_code, 0) << printed(installed);
  EXPECT_EQ(installed.lines.back(), "Instancia " + id + " instalada y verificada (SHA-1).");

  // The closing answer is a plain JSON string, and value() throws on anything but an object, so
  // is_object() has to be tested first.
  std::vector<Json> events;
  for (const auto& line : installed.lines)
    if (line.is_object() && line.value("event", "") == "install-progress")
      events.push_back(line.at("payload"));
  ASSERT_FALSE(events.empty());
  int final_events = 0;
  // The comparison adds 0 or 1 per event. A total of one, together with the last event being
  // "installed", rules out an earlier failure or a repeated ending.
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

  // Read from disk rather than from an answer, to show that the flag false at creation was saved
  // as true.
  Json record = Json::parse(test::slurp(data / "instances" / id / "instance.json"));
  EXPECT_TRUE(record.at("installed").get<bool>());
  // The sets must be equal, so a leftover file fails this just as a missing one does.
  EXPECT_EQ(test::files_below(data / "minecraft_core"), version.core_files());
}
