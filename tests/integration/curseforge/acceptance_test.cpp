// The CurseForge commands as a reviewer runs them: quarn-invoke against the loopback mirror, with
// the user's key saved in the (throwaway) keyring through the command itself.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "curseforge/api_key.h"
#include "integration/auth/keyring_support.h"
#include "integration/curseforge/mirror.h"
#include "support/invoke_tool.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace acceptance_test {

using namespace quarn;
using Json = nlohmann::json;
using test::FixtureResponse;
namespace fs = std::filesystem;

namespace {

// The trimmed form of the key. The test saves it with a leading space and a trailing newline, and
// the search request must then carry exactly this text.
constexpr const char* kSavedKey = "$2a$10$saved-through-the-command-0123456789";

// Each test gets its own data directory, HTTPS server and mirror. The environment variable is
// cleared for the test's lifetime, so a key can only come from the keyring or from the build
// itself.
class CurseForgeAcceptance : public ::testing::Test {
 protected:
  // Runs the tool once with the fixture's data directory and certificate, then the command name
  // and its arguments as one JSON text. State shared between two calls has to pass through the
  // data directory or the keyring, as it would for a user.
  test::ToolRun invoke(const std::string& command, const Json& args) {
    std::vector<std::string> argv = {"--data-dir", data_.path().string(), "--ca-file",
                                     server_.ca_file().string()};
    // Requests for these two hosts are led to the fixture server. A command that needs another
    // host must have it added here.
    for (const char* host : {"api.curseforge.com", "edge.forgecdn.net"}) {
      argv.push_back("--connect-to");
      argv.push_back(server_.connect_to(host));
    }
    argv.push_back(command);
    argv.push_back(args.dump());
    return test::run_quarn_invoke(argv);
  }
  void TearDown() override {
    // The variable marks the throwaway keyring. Without the check, a run elsewhere would delete
    // the key the user has saved there.
    if (std::getenv("QUARN_TEST_KEYRING") != nullptr) invoke("delete_curseforge_api_key", Json::object());
  }

  // The mirror's export of real projects as the API sends them (`_id` back to `id`, dates back to
  // text), else two small projects of the same form.
  static std::string search_body() {
    const auto dir = test::real_fixtures_dir();
    std::ifstream in(dir / "curseforge" / "mcim-export-mods.json", std::ios::binary);
    // An empty fixtures directory would leave a relative path that might open by chance from the
    // working directory, so the directory is tested as well as the stream.
    if (dir.empty() || !in) {
      // Hats comes first with id 594678 because the test compares the start of the answer with
      // that id, whichever body is served.
      return R"({"data":[{"id":594678,"name":"Hats","classId":6},{"id":946010,"name":"Christmas","classId":6}],)"
             R"("pagination":{"totalCount":2}})";
    }
    // A lambda cannot call itself by an auto name, hence std::function captured by reference. The
    // value is taken by copy, so edits below never touch the caller's document.
    std::function<Json(Json)> as_api = [&](Json v) -> Json {
      if (v.is_object()) {
        // Unwraps {"$date": x} to x only when that is the sole key; an object with more keys is
        // kept as an object.
        if (v.size() == 1 && v.contains("$date")) return v["$date"];
        Json out = Json::object();
        // Works at every depth: {"_id": 5, "name": "x"} becomes {"id": 5, "name": "x"}.
        for (auto& [k, m] : v.items()) out[k == "_id" ? "id" : k] = as_api(m);
        return out;
      }
      if (v.is_array())
        for (auto& e : v) e = as_api(e);
      return v;
    };
    Json mods = as_api(Json::parse(std::string(std::istreambuf_iterator<char>(in), {})));
    // The total is the number of projects served, so the test can check total_hits against the
    // same body it registered.
    return Json{{"data", mods}, {"pagination", {{"totalCount", mods.size()}}}}.dump();
  }

  test::TempDir data_;
  test::HttpsFixtureServer server_;
  // Built on server_, so it must stay declared after it: members are initialised in order of
  // declaration.
  test::CurseForgeMirror mirror_{server_};
  test::ScopedEnv no_env_{curseforge::kApiKeyEnvironmentVariable, std::nullopt};
};

// One user's session from start to end, where every step relies on the one before: no key, key
// saved, search, new instance, install with a dependency, key deleted.
TEST_F(CurseForgeAcceptance, SavedKeySearchAndAModWithItsDependencyIntoAForgeInstance) {
  REQUIRE_TEST_KEYRING();
  // A key left in the keyring would spoil the checks for a missing one. Deleting succeeds even
  // when nothing is stored.
  ASSERT_EQ(invoke("delete_curseforge_api_key", Json::object()).answer(), "true");
  // A build with its own key is never without one, so the refusals can only be seen in a build
  // that has none.
  if (curseforge::build_curseforge_key().empty()) {
    EXPECT_EQ(invoke("has_curseforge_api_key", Json::object()).answer(), "false");
    const std::string missing = Json{{"error", curseforge::kMissingApiKey}}.dump();
    const Json query = {{"query",
                         {{"query", "hats"},
                          {"projectType", "mod"},
                          {"version", ""},
                          {"loader", ""},
                          {"offset", 0},
                          {"limit", nullptr}}}};
    EXPECT_EQ(invoke("search_curseforge", query).answer(), missing);
    EXPECT_EQ(invoke("inspect_curseforge_project", {{"projectId", 1}}).answer(), missing);
    // The missing key is noticed before anything goes over the network.
    EXPECT_EQ(server_.request_count(), 0u);
  }

  ASSERT_EQ(invoke("save_curseforge_api_key", {{"apiKey", std::string(" ") + kSavedKey + "\n"}}).answer(),
            "true");
  EXPECT_EQ(invoke("has_curseforge_api_key", Json::object()).answer(), "true");
  // asked about the build's own key, the user's key does not count
  const std::string built_in = curseforge::build_curseforge_key().empty() ? "false" : "true";
  // In a build without a key this answers false although the user's key was saved just above.
  EXPECT_EQ(invoke("has_curseforge_api_key", Json::parse(R"({"builtIn": true})")).answer(), built_in);
  EXPECT_EQ(invoke("has_curseforge_api_key", Json::parse(R"({"builtIn": false})")).answer(), "true");

  const std::string body = search_body();
  server_.add("/v1/mods/search", FixtureResponse::json(body), "", "api.curseforge.com");
  test::ToolRun search = invoke("search_curseforge", {{"query",
                                                       {{"query", "hats"},
                                                        {"projectType", "mod"},
                                                        {"version", "1.19.2"},
                                                        {"loader", "forge"},
                                                        {"offset", 0},
                                                        {"limit", nullptr}}}});
  // Checked before parsing, so a failed run shows its own message instead of a JSON parse error.
  ASSERT_EQ(search.exit_code, 0) << search.answer();
  const Json answer = Json::parse(search.answer());
  const Json reply = Json::parse(body);
  ASSERT_EQ(answer["hits"].size(), reply["data"].size());
  EXPECT_EQ(answer["total_hits"], reply["pagination"]["totalCount"]);
  for (std::size_t i = 0; i < answer["hits"].size(); ++i) {
    // The API gives ids as numbers and the command answers them as text: 594678 becomes "594678".
    // Hits keep the order of the reply.
    EXPECT_EQ(answer["hits"][i]["project_id"], std::to_string(reply["data"][i]["id"].get<std::uint64_t>()));
    EXPECT_EQ(answer["hits"][i]["title"], reply["data"][i]["name"]);
    EXPECT_EQ(answer["hits"][i]["project_type"], "mod");
  }
  // Compared as raw text because Json sorts its keys when parsing, which would hide the order the
  // tool wrote them in.
  EXPECT_TRUE(search.answer().starts_with(R"({"hits":[{"project_id":"594678","title":)")) << search.answer();
  const auto sent = server_.requests();
  // Saving, deleting and asking about the key send nothing, so the search is the only request so
  // far.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].header("x-api-key"), kSavedKey);
  // The arguments as the API takes them: "mod" gives classId=6, "forge" gives modLoaderType=1, a
  // null limit gives pageSize=12 and offset 0 gives index=0. The comparison is on the whole text,
  // so the order of the parameters counts too.
  EXPECT_EQ(sent[0].query,
            "gameId=432&classId=6&sortField=2&sortOrder=desc&pageSize=12&index=0&searchFilter=hats&"
            "gameVersion=1.19.2"
            "&modLoaderType=1");

  test::ToolRun created = invoke(
      "create_instance", {{"payload", {{"name", "Forge"}, {"version", "1.19.2"}, {"loader", "Forge"}}}});
  ASSERT_EQ(created.exit_code, 0) << created.answer();
  const std::string id = Json::parse(created.answer())["id"];
  // This file names project 309927 as a dependency. The install below asks for 594678 alone and
  // must bring both jars.
  mirror_.add_project(594678, "Hats and Cosmetics", 6,
                      {{"hats-and-cosmetics-1.4-1.19.2.jar", "hats jar", {{309927, 3}}}});
  mirror_.add_project(309927, "Library", 6, {{"library-1.19.2.jar", "library jar"}});

  test::ToolRun run =
      invoke("install_curseforge_content",
             {{"projectId", 594678}, {"instanceId", id}, {"version", "1.19.2"}, {"loader", "Forge"}});
  ASSERT_EQ(run.exit_code, 0) << run.answer();
  EXPECT_EQ(run.answer(),
            R"({"message":"Instalado desde CurseForge (2 archivos verificados).","filesInstalled":2})");
  const fs::path mods = data_.path() / "instances" / id / "mods";
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(mods)) names.insert(e.path().filename().string());
  // A set, since directory iteration has no fixed order. Equality also rules out any extra entry
  // left in the folder, such as a partial download.
  EXPECT_EQ(names, (std::set<std::string>{"hats-and-cosmetics-1.4-1.19.2.jar", "library-1.19.2.jar"}));

  ASSERT_EQ(invoke("delete_curseforge_api_key", Json::object()).answer(), "true");
  // With a key in the build the answer would still be true after the user's key is gone.
  if (curseforge::build_curseforge_key().empty()) {
    EXPECT_EQ(invoke("has_curseforge_api_key", Json::object()).answer(), "false");
  }
}

// One argument of the wrong type and one missing field. Each is named in the error, and neither
// call reaches the server.
TEST_F(CurseForgeAcceptance, ArgumentsAreCheckedBeforeAnyWork) {
  // The id is given as text; it is refused rather than converted to the number 42.
  test::ToolRun text_id = invoke("inspect_curseforge_project", {{"projectId", "42"}});
  EXPECT_NE(text_id.exit_code, 0);
  EXPECT_NE(text_id.answer().find("invalid args `projectId` for command `inspect_curseforge_project`"),
            std::string::npos)
      << text_id.answer();
  // The limit is left out as well, yet the error is about version.
  test::ToolRun no_version =
      invoke("search_curseforge",
             {{"query", {{"query", ""}, {"projectType", "mod"}, {"loader", ""}, {"offset", 0}}}});
  EXPECT_NE(no_version.answer().find("missing field `version`"), std::string::npos) << no_version.answer();
  EXPECT_EQ(server_.request_count(), 0u);
}

}  // namespace

}  // namespace acceptance_test
