// The Modrinth commands as a reviewer runs them: the quarn-invoke tool against the loopback
// mirror, one JSON line per event and the answer last.
#include <gtest/gtest.h>

#include <fstream>

#include "integration/install/synthetic_version.h"
#include "integration/modrinth/modrinth_mirror.h"
#include "support/invoke_tool.h"
#include "support/temp_dir.h"

namespace acceptance_test {

using namespace quarn;
using Json = nlohmann::json;
using test::FixtureResponse;
using test::ModrinthMirror;
namespace fs = std::filesystem;

namespace {

// Runs the command-line tool as a separate run per command and checks its exit code, printed lines
// and the files it leaves behind. Each test first registers replies on the fixture server, then
// invokes one or more commands, then reads the answer and the disk. Runs of one test share nothing
// but the data directory and the server, so an instance made by one invocation reaches the next
// through its id and its record on disk. Replies must be registered before the invocation that
// asks for them.
class Acceptance : public ::testing::Test {
 protected:
  // The same data path goes to each call, which is what lets a later command find an instance
  // created by an earlier one. The host list names the Modrinth, Mojang and Fabric hosts together,
  // so a test that installs a game needs no other setup than registering replies.
  test::ToolRun invoke(const std::string& command, const Json& args) {
    return test::run_quarn_invoke(
        test::invoke_args(data.path(), server,
                          {test::kModrinthApi, test::kModrinthCdn, "piston-meta.mojang.com",
                           "piston-data.mojang.com", "libraries.minecraft.net",
                           "resources.download.minecraft.net", "meta.fabricmc.net", "maven.fabricmc.net"},
                          command, args.dump()));
  }

  test::TempDir data;
  test::HttpsFixtureServer server;
  // Built from server, so it has to stay declared after it: members are initialised in declaration
  // order.
  ModrinthMirror mirror{server};
};

TEST_F(Acceptance, SearchAnswersTheHitsInTheirForm) {
  const auto dir = test::real_fixtures_dir();
  std::string body;
  if (dir.empty()) {
    // Stands in when the recorded reply is absent. Its one hit begins with the same id and title
    // the closing prefix check expects, so both branches can share the assertions.
    body = R"({"hits":[{"project_id":"P7dR8mSH","title":"Fabric API","description":"d","downloads":1,)"
           R"("author":"a","project_type":"mod","icon_url":null}],"total_hits":1})";
  } else {
    std::ifstream in(dir / "modrinth" / "api-v2-search.json", std::ios::binary);
    body.assign(std::istreambuf_iterator<char>(in), {});
  }
  server.add("/v2/search", FixtureResponse::json(body), "", test::kModrinthApi);
  // The null limit is sent as an explicit JSON null, which leaves the page size to the command.
  test::ToolRun run = invoke("search_modrinth", {{"query",
                                                  {{"query", "fabric"},
                                                   {"projectType", "mod"},
                                                   {"version", "1.20.1"},
                                                   {"loader", "fabric"},
                                                   {"offset", 0},
                                                   {"limit", nullptr}}}});
  ASSERT_EQ(run.exit_code, 0) << run.answer();
  Json answer = Json::parse(run.answer());
  Json reply = Json::parse(body);
  // A fatal check, because the loop below indexes the answer with positions taken from the reply.
  ASSERT_EQ(answer["hits"].size(), reply["hits"].size());
  EXPECT_EQ(answer["total_hits"], reply["total_hits"]);
  for (std::size_t i = 0; i < reply["hits"].size(); ++i) {
    EXPECT_EQ(answer["hits"][i]["project_id"], reply["hits"][i]["project_id"]);
    EXPECT_EQ(answer["hits"][i]["title"], reply["hits"][i]["title"]);
  }
  // rfind with position 0 can match at the start or not at all, so this is a prefix test. It works
  // on the raw text because Json sorts members when parsing, which would hide a change in the
  // order project_id, title, description.
  EXPECT_EQ(run.answer().rfind(R"({"hits":[{"project_id":"P7dR8mSH","title":"Fabric API","description":)", 0),
            0u)
      << run.answer();
}

TEST_F(Acceptance, ModWithTwoRequiredDependenciesIntoAFabricInstance) {
  test::ToolRun created = invoke(
      "create_instance", {{"payload", {{"name", "Fabric"}, {"version", "1.20.1"}, {"loader", "Fabric"}}}});
  ASSERT_EQ(created.exit_code, 0) << created.answer();
  const std::string id = Json::parse(created.answer())["id"];

  mirror.project("FABRICAP", "mod");
  mirror.version("FABRICAP", "VFABRIC1", {"fabric-api-0.92.jar", "fabric api bytes"});
  mirror.project("CLOTHCFG", "mod");
  mirror.version("CLOTHCFG", "VCLOTH01", {"cloth-config-11.jar", "cloth config bytes"});
  mirror.project("SODIUMXX", "mod");
  // The two dependencies are named in different ways: FABRICAP by project, which leaves the
  // version to be found, and VCLOTH01 by version, which leaves the project to be found. Both
  // routes have to resolve for the count of 3 below: the mod itself plus two.
  mirror.version("SODIUMXX", "VSODIUM1",
                 {"sodium-extra-0.5.jar",
                  "sodium extra bytes",
                  {"1.20.1"},
                  {"fabric", "quilt"},
                  Json::array({ModrinthMirror::requires_project("FABRICAP"),
                               ModrinthMirror::requires_version("VCLOTH01")})});

  test::ToolRun run = invoke(
      "install_modrinth_content",
      {{"request",
        {{"projectId", "SODIUMXX"}, {"instanceId", id}, {"version", "1.20.1"}, {"loader", "Fabric"}}}});
  ASSERT_EQ(run.exit_code, 0) << run.answer();
  EXPECT_EQ(run.answer(),
            R"({"message":"Contenido instalado y verificado (3 archivos nuevos).","filesInstalled":3})");

  const fs::path mods = data.path() / "instances" / id / "mods";
  // A set, since directory_iterator gives no fixed order. Comparing the whole set also fails on a
  // stray extra file, not just on a missing one.
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(mods)) names.insert(e.path().filename().string());
  EXPECT_EQ(names,
            (std::set<std::string>{"cloth-config-11.jar", "fabric-api-0.92.jar", "sodium-extra-0.5.jar"}));
  std::ifstream in(mods / "sodium-extra-0.5.jar", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "sodium extra bytes");
  // Nothing may be left over from the downloads. The directory itself must still exist, as
  // is_empty throws on a missing path.
  EXPECT_TRUE(fs::is_empty(data.path() / "downloads"));
}

// A Vanilla instance of a small game version on the mirror gets Fabric from the mirror's Fabric
// metadata through the real installation, then the mod.
TEST_F(Acceptance, LoaderUpgradeOfAVanillaInstance) {
  test::Mirror game(server);
  test::SyntheticVersion version(game);
  // Served first because the hash returned here goes into the library entry of the profile below.
  const std::string loader_sha1 =
      game.serve("https://maven.fabricmc.net/net/fabricmc/fabric-loader/0.16.10/fabric-loader-0.16.10.jar",
                 "loader jar");
  game.serve(std::string("https://meta.fabricmc.net/v2/versions/loader/") + test::kVersion,
             Json::array({{{"loader", {{"version", "0.16.10"}, {"stable", true}}}}}).dump());
  game.serve(
      std::string("https://meta.fabricmc.net/v2/versions/loader/") + test::kVersion + "/0.16.10/profile/json",
      Json{{"id", "fabric-loader-0.16.10"},
           {"inheritsFrom", test::kVersion},
           {"mainClass", "net.fabricmc.loader.impl.launch.knot.KnotClient"},
           {"libraries",
            {{{"name", "net.fabricmc:fabric-loader:0.16.10"},
              {"url", "https://maven.fabricmc.net/"},
              {"sha1", loader_sha1}}}}}
          .dump());
  mirror.project("SODIUMXX", "mod");
  // Offered for fabric alone, so the Vanilla instance created next cannot take it without the
  // switch of loader.
  mirror.version("SODIUMXX", "VSODIUM1", {"sodium.jar", "sodium bytes", {test::kVersion}, {"fabric"}});

  test::ToolRun created =
      invoke("create_instance",
             {{"payload", {{"name", "Vanilla"}, {"version", test::kVersion}, {"loader", "Vanilla"}}}});
  ASSERT_EQ(created.exit_code, 0) << created.answer();
  const std::string id = Json::parse(created.answer())["id"];

  test::ToolRun run = invoke(
      "install_mod_with_loader_upgrade",
      {{"instanceId", id}, {"projectId", "SODIUMXX"}, {"targetLoader", "Fabric"}, {"javaPath", nullptr}});
  ASSERT_EQ(run.exit_code, 0) << run.answer();
  // The count is 1 although the loader's jar is fetched as well: only the content file counts.
  EXPECT_EQ(run.answer(),
            R"({"message":"Contenido instalado y verificado (1 archivos nuevos).","filesInstalled":1})");

  // The events, in order: the switch, the installation's progress ending "installed", the switch
  // again; then the answer.
  std::vector<std::string> names;
  Json last_progress;
  // Stops before the last line, which is the answer and not an event. Writing i + 1 < size keeps
  // the bound right for an empty list, where size() - 1 would wrap around.
  for (std::size_t i = 0; i + 1 < run.lines.size(); ++i) {
    Json line = Json::parse(run.lines[i]);
    names.push_back(line.value("event", ""));
    // Overwritten by each progress event, so the final one remains for the status check.
    if (names.back() == "install-progress") last_progress = line["payload"];
  }
  // Three is the least that fits the sequence: one switch, one progress event, one switch. It is
  // fatal because front() and back() need a non-empty vector.
  ASSERT_GE(names.size(), 3u) << run.answer();
  EXPECT_EQ(names.front(), "instances-changed");
  EXPECT_EQ(names.back(), "instances-changed");
  EXPECT_EQ(last_progress["status"], "installed");
  EXPECT_EQ(last_progress["instanceId"], id);

  std::ifstream record(data.path() / "instances" / id / "instance.json");
  // Read back from disk after the tool has ended, so this shows what was stored and not merely
  // what was announced.
  Json instance = Json::parse(record);
  EXPECT_EQ(instance["loader"], "Fabric");
  EXPECT_EQ(instance["installed"], true);
  EXPECT_TRUE(fs::exists(data.path() / "instances" / id / "loader_profile.json"));
  EXPECT_TRUE(fs::exists(data.path() / "minecraft_core/libraries/net/fabricmc/fabric-loader/0.16.10/"
                                       "fabric-loader-0.16.10.jar"));
  std::ifstream mod(data.path() / "instances" / id / "mods/sodium.jar", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(mod), {}), "sodium bytes");
}

}  // namespace

}  // namespace acceptance_test
