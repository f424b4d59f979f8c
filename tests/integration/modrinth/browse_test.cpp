// Search, version list and inspection against the loopback mirror: the exact requests they make
// and the answers they build from the replies.
#include "integration/modrinth/content_fixture.h"

namespace browse_test {

using namespace quarn;
using Json = nlohmann::json;
using test::FixtureResponse;

namespace {

// Checks three read-only commands, search_modrinth, list_modrinth_versions and
// inspect_modrinth_project, through the dispatcher. A test registers replies on the server, calls
// ok() or error() from the base fixture, and compares the answer's text with the exact JSON
// expected, member order included. Where the outgoing request matters, the server's request log is
// read afterwards; an empty log proves that bad arguments were refused before anything was sent.
// Tables hold the many small rules, and two tests use recorded replies that are skipped when the
// recordings are absent.
class Browse : public test::ContentCommands {
 protected:
  // limit is a Json and not an integer so that a case can pass null, which the search treats as
  // 12.
  Json query(const std::string& text, const std::string& type, const std::string& version,
             const std::string& loader, std::uint32_t offset, Json limit) {
    return {{"query",
             {{"query", text},
              {"projectType", type},
              {"version", version},
              {"loader", loader},
              {"offset", offset},
              {"limit", limit}}}};
  }
  // May be called again within one test: the newest reply registered for the path is the one the
  // next search gets, which SearchReplies depends on.
  void serve_search(const std::string& body) {
    server.add("/v2/search", FixtureResponse::json(body), "", test::kModrinthApi);
  }
};

// Carries offset and limit on purpose. The expected answer is {"hits":[],"total_hits":0}, so both
// must be dropped on the way through.
constexpr const char* kEmptyPage = R"({"hits":[],"offset":0,"limit":12,"total_hits":0})";

TEST_F(Browse, SearchQueryStrings) {
  serve_search(kEmptyPage);
  // Percent-encoded form of [["project_type:modpack"]]. Each filter is an inner array of its own,
  // so a version adds %2C%5B...%5D, that is a comma and a second bracketed entry, before the outer
  // bracket closes.
  const std::string modpack = "facets=%5B%5B%22project_type%3Amodpack%22%5D%5D";
  const std::string mod = "facets=%5B%5B%22project_type%3Amod%22%5D%5D";
  struct Case {
    const char* name;
    Json args;
    std::string query;  // the request's query string, or "" when the search is refused
    // Empty means the search must succeed; the loop picks its branch by this member and then
    // ignores query for a refused case.
    std::string error;
  };
  // The longest text accepted. One more q makes 201 bytes and is refused.
  const std::string two_hundred(200, 'q');
  // Shows that the limit counts bytes and not characters: 101 characters would pass a limit of
  // 200, but at two bytes each they make 202.
  std::string two_byte_chars;
  for (int i = 0; i < 101; ++i) two_byte_chars += "é";
  // The rows come in pairs around the limits. A null limit becomes 12, 0 is raised to 1, 24 stays
  // and 100 is lowered to 24; offset 10000 passes and 10001 does not. Version and loader are
  // trimmed, so " NeoForge " gives neoforge and a loader of blanks adds no filter, while the
  // search text keeps its blanks, sent as plus signs. The row with type plugin and version "1 2"
  // breaks two rules and so fixes which is checked first.
  const std::vector<Case> cases = {
      {"the dashboard's featured modpacks", query("", "modpack", "", "", 0, 3),
       "query=&" + modpack + "&limit=3&offset=0&index=relevance", ""},
      {"every filter, trimmed and lower-cased", query("sodium", "mod", " 1.20.1 ", " NeoForge ", 20, nullptr),
       "query=sodium&facets=%5B%5B%22project_type%3Amod%22%5D%2C%5B%22versions%3A1.20.1%22%5D%2C%5B%22"
       "categories%3Aneoforge%22%5D%5D&limit=12&offset=20&index=relevance",
       ""},
      {"worlds are searched as modpacks", query("", "world", "", "", 0, 5),
       "query=&" + modpack + "&limit=5&offset=0&index=relevance", ""},
      {"the text travels untrimmed", query(" a b ", "mod", "", "   ", 0, nullptr),
       "query=+a+b+&" + mod + "&limit=12&offset=0&index=relevance", ""},
      {"limit 0 asks for one", query("", "mod", "", "", 0, 0),
       "query=&" + mod + "&limit=1&offset=0&index=relevance", ""},
      {"limit 24", query("", "mod", "", "", 0, 24), "query=&" + mod + "&limit=24&offset=0&index=relevance",
       ""},
      {"limit 100 asks for 24", query("", "mod", "", "", 0, 100),
       "query=&" + mod + "&limit=24&offset=0&index=relevance", ""},
      {"200 bytes and offset 10000", query(two_hundred, "mod", "", "", 10000, nullptr),
       "query=" + two_hundred + "&" + mod + "&limit=12&offset=10000&index=relevance", ""},
      {"the version all is a version", query("", "shader", "all", "", 0, 1),
       "query=&facets=%5B%5B%22project_type%3Ashader%22%5D%2C%5B%22versions%3Aall%22%5D%5D&limit=1&offset=0&"
       "index=relevance",
       ""},
      {"201 bytes", query(two_hundred + "q", "mod", "", "", 0, nullptr), "",
       "Parámetros de búsqueda inválidos."},
      {"101 two-byte characters", query(two_byte_chars, "mod", "", "", 0, nullptr), "",
       "Parámetros de búsqueda inválidos."},
      {"offset 10001", query("", "mod", "", "", 10001, nullptr), "", "Parámetros de búsqueda inválidos."},
      {"Mod with a capital", query("", "Mod", "", "", 0, nullptr), "", "Tipo de contenido no soportado."},
      {"the type is judged before the version", query("", "plugin", "1 2", "", 0, nullptr), "",
       "Tipo de contenido no soportado."},
      {"a version with an inner blank", query("", "mod", "1.20 1", "", 0, nullptr), "",
       "Versión de Minecraft inválida."},
      {"a 41-byte version", query("", "mod", std::string(41, '1'), "", 0, nullptr), "",
       "Versión de Minecraft inválida."},
      {"Vanilla is no filter", query("", "mod", "", "Vanilla", 0, nullptr), "",
       "Filtro de cargador inválido."},
      {"all is no loader", query("", "mod", "", "all", 0, nullptr), "", "Filtro de cargador inválido."},
  };
  for (const auto& c : cases) {
    // Resets the log for each row; without it the counts below would include the requests of
    // earlier rows.
    server.clear_requests();
    if (c.error.empty()) {
      auto answer = ok("search_modrinth", c.args);
      auto requests = mirror.api_requests("/v2/search");
      // Fatal, since requests[0] is read next. Exactly one request also rules out a retry or a
      // second page.
      ASSERT_EQ(requests.size(), 1u) << c.name;
      EXPECT_EQ(requests[0].query, c.query) << c.name;
      EXPECT_EQ(requests[0].method, "GET");
      EXPECT_EQ(answer.dump(), R"({"hits":[],"total_hits":0})") << c.name;
    } else {
      EXPECT_EQ(error("search_modrinth", c.args), c.error) << c.name;
      // A refusal must come from checking the arguments, before any request leaves.
      EXPECT_EQ(server.request_count(), 0u) << c.name;
    }
  }
}

TEST_F(Browse, SearchArgumentsAreReadStrictly) {
  // The version member is left out, not empty. An empty version means no filter, as the table
  // above shows, but a missing one is an error that names the field.
  EXPECT_EQ(error("search_modrinth",
                  {{"query", {{"query", ""}, {"projectType", "mod"}, {"loader", ""}, {"offset", 0}}}}),
            "invalid args `query` for command `search_modrinth`: missing field `version`");
  EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(Browse, SearchReplies) {
  const Json args = query("x", "mod", "", "", 0, nullptr);
  // Hits without an icon or pictures, and members the page never sees.
  serve_search(
      R"({"hits":[{"project_id":"AAAAAAAA","title":"T","description":"d","downloads":5,"author":"a",)"
      R"("project_type":"mod","icon_url":null,"slug":"t","versions":["1.20.1"],"color":{"r":1}},)"
      R"({"project_id":"BBBBBBBB","title":"U","description":"e","downloads":0,"author":"b",)"
      R"("project_type":"shader","icon_url":"https://cdn.modrinth.com/i.png",)"
      R"("featured_gallery":"https://cdn.modrinth.com/g.png","gallery":["https://cdn.modrinth.com/g.png"]}],)"
      R"("offset":0,"limit":12,"total_hits":2})");
  // The first hit lacks both picture members and gets featured_gallery null and gallery []. Extra
  // members such as slug and color vanish, and the members come out in the answer's own order,
  // with icon_url moved ahead of downloads.
  EXPECT_EQ(
      ok("search_modrinth", args).dump(),
      R"({"hits":[{"project_id":"AAAAAAAA","title":"T","description":"d","icon_url":null,"downloads":5,)"
      R"("author":"a","project_type":"mod","featured_gallery":null,"gallery":[]},)"
      R"({"project_id":"BBBBBBBB","title":"U","description":"e","icon_url":"https://cdn.modrinth.com/i.png",)"
      R"("downloads":0,"author":"b","project_type":"shader","featured_gallery":"https://cdn.modrinth.com/g.png",)"
      R"("gallery":["https://cdn.modrinth.com/g.png"]}],"total_hits":2})");

  // total_hits is passed on as given and is not the number of hits on the page: here 40 with none
  // listed. The reply also shows that offset and limit may be missing.
  serve_search(R"({"hits":[],"total_hits":40})");
  EXPECT_EQ(ok("search_modrinth", args).dump(), R"({"hits":[],"total_hits":40})");

  serve_search(R"({"hits":[{"project_id":"A","title":"T","downloads":1,"author":"a","project_type":"mod"}],)"
               R"("total_hits":1})");
  // Only the start of the message is compared, so whatever detail follows the field name is left
  // open.
  EXPECT_EQ(
      error("search_modrinth", args).rfind("Respuesta de Modrinth inválida: missing field `description`", 0),
      0u);

  server.add_status("/v2/search", 503);
  EXPECT_EQ(error("search_modrinth", args).rfind("El servidor remoto devolvió HTTP 503", 0), 0u);
  // The redirect is not followed: the 302 itself is reported as the failure.
  server.add_redirect("/v2/search", 302, "https://api.modrinth.com/v2/elsewhere");
  EXPECT_EQ(error("search_modrinth", args).rfind("El servidor remoto devolvió HTTP 302", 0), 0u);
  // The declared length is one byte over 16 MiB (16 x 1,048,576 = 16,777,216), while the body is
  // just two bytes. The refusal therefore rests on the header and not on bytes received.
  server.add_false_length("/v2/search", 16'777'217, "{}");
  EXPECT_EQ(error("search_modrinth", args), "La respuesta supera el tamaño máximo permitido.");
  // A body with no declared length is cut off as it grows past the cap.
  server.add_chunked("/v2/search", std::string(16'777'300, ' '), 1 << 20);
  // The 16,777,300 blanks run 84 bytes past 16 MiB. The wording differs from the declared-length
  // case, so the two checks can be told apart.
  EXPECT_EQ(error("search_modrinth", args), "La respuesta excedió el límite máximo de bytes.");
}

TEST_F(Browse, RealSearchReply) {
  const auto dir = test::real_fixtures_dir();
  if (dir.empty()) GTEST_SKIP() << "../shared/fixtures/real is absent";
  server.add_file("/v2/search", dir / "modrinth" / "api-v2-search.json");
  auto answer = ok("search_modrinth", query("", "mod", "", "", 0, nullptr));
  EXPECT_EQ(answer["total_hits"], 13560);
  ASSERT_FALSE(answer["hits"].empty());
  for (const auto& hit : answer["hits"]) {
    // Nine is the full set of members of a hit in the answer, as spelled out in SearchReplies. The
    // count holds even for hits whose optional members were absent in the reply, because those are
    // filled in with null or an empty list.
    EXPECT_EQ(hit.size(), 9u);
    EXPECT_TRUE(hit.contains("featured_gallery"));
  }
  EXPECT_EQ(answer["hits"][0]["project_id"], "P7dR8mSH");
}

TEST_F(Browse, VersionList) {
  mirror.project("AAAAAAAA", "modpack");
  // 120 versions are well above the 50 that the answer may hold, so the cut is visible.
  for (int i = 1; i <= 120; ++i)
    mirror.version("AAAAAAAA", test::catalogue_id('V', i), {"pack" + std::to_string(i) + ".mrpack", "x"});
  auto list = ok("list_modrinth_versions", {{"projectId", "AAAAAAAA"}});
  ASSERT_EQ(list.size(), 50u);
  EXPECT_EQ(list[0]["id"], test::catalogue_id('V', 120));  // the reply's order: newest first
  // Counting down from 120 at index 0, index 49 holds 120 - 49 = 71, which proves that the newest
  // 50 are kept.
  EXPECT_EQ(list[49]["id"], test::catalogue_id('V', 71));
  // The request carries no paging or filter, so the cut to 50 is made on the reply. at(0) throws
  // if no request was logged.
  EXPECT_EQ(mirror.api_requests("/v2/project/AAAAAAAA/version").at(0).query, "");

  // The mapping of names, channels and dates.
  server.add(
      "/v2/project/BBBBBBBB/version",
      FixtureResponse::json(
          R"([{"id":"V1","project_id":"BBBBBBBB","name":"  ","version_number":"2.0","game_versions":["1.20.1"],)"
          R"("loaders":["neoforge","paper"],"files":[]},)"
          R"({"id":"V2","project_id":"BBBBBBBB","name":" Beta uno ","version_number":"1.9",)"
          R"("version_type":"beta","date_published":"2024-05-01T10:00:00.123Z","game_versions":[],)"
          R"("loaders":[],"files":[]}])"),
      "", test::kModrinthApi);
  // A name of blanks only is replaced by the version number, giving "2.0", yet " Beta uno " keeps
  // its outer blanks: trimming decides whether a name is empty and does not change it. A missing
  // version_type reads as release and a missing date as an empty string. Loaders are passed on
  // raw, so paper stays in this list although the inspection hides it.
  EXPECT_EQ(
      ok("list_modrinth_versions", {{"projectId", "BBBBBBBB"}}).dump(),
      R"([{"id":"V1","name":"2.0","versionNumber":"2.0","gameVersions":["1.20.1"],"loaders":["neoforge","paper"],)"
      R"("channel":"release","publishedAt":""},)"
      R"({"id":"V2","name":" Beta uno ","versionNumber":"1.9","gameVersions":[],"loaders":[],"channel":"beta",)"
      R"("publishedAt":"2024-05-01T10:00:00.123Z"}])");

  mirror.project("CCCCCCCC", "modpack");
  // A project without versions is an empty list and not an error.
  EXPECT_EQ(ok("list_modrinth_versions", {{"projectId", "CCCCCCCC"}}).dump(), "[]");

  server.add("/v2/project/DDDDDDDD/version",
             FixtureResponse::json(R"([{"id":"V1","project_id":"D","game_versions":[],"files":[]}])"), "",
             test::kModrinthApi);
  EXPECT_EQ(error("list_modrinth_versions", {{"projectId", "DDDDDDDD"}})
                .rfind("Respuesta de Modrinth inválida: missing field `loaders`", 0),
            0u);
  // Nothing was registered for this id, so the server's 404 comes back as the error.
  EXPECT_EQ(error("list_modrinth_versions", {{"projectId", "EEEEEEEE"}}),
            "El servidor remoto devolvió HTTP 404 Not Found");
  // A slug, an id of eight characters with a hyphen in it, and an empty id. The message repeats
  // the input as given, so for the empty one it ends right after the colon and blank.
  for (const char* bad : {"fabric-api", "AABB-C11", ""})
    EXPECT_EQ(error("list_modrinth_versions", {{"projectId", bad}}),
              std::string("ID de Modrinth inválido: ") + bad);
}

// The project and version-list replies of one inspection case.
struct InspectCase {
  // Used three ways: as the project's title, inside the expected answer and as the label of a
  // failure. It is pasted into JSON text unescaped, so it must hold no double quote or backslash.
  const char* name;
  // Merged over a basic record, so a member left out here is truly absent from the reply and not
  // an empty list.
  Json project_members;     // loaders, game_versions
  // Newest first: the first entry is the one the command takes as the latest version.
  Json versions;            // each: {"loaders": [...], "game_versions": [...]}
  std::string answer_tail;  // the answer from "supportedLoaders" on
};

TEST_F(Browse, InspectionTable) {
  // An empty list has to be passed as Json::array(), because {} would build a null.
  auto version = [](Json loaders, Json game_versions) {
    return Json{{"loaders", std::move(loaders)}, {"game_versions", std::move(game_versions)}};
  };
  // Supported loaders come from the project, or from the versions if it names none; unknown ones
  // are dropped and spellings merged, so vanilla, Forge, forge yields just Forge, and
  // fabric-loader counts as Fabric. The recommended loader is the first game loader of the latest
  // version, even one the project lacks, and otherwise the first supported one. The recommended
  // game version likewise comes from the latest version first; failing that, 1.19, 1.20, 1.20.1 is
  // turned newest first and gives 1.20.1.
  const std::vector<InspectCase> cases = {
      {"the latest version's loader is recommended",
       {{"loaders", {"fabric", "quilt"}}, {"game_versions", {"1.20.1"}}},
       {version({"quilt", "fabric"}, {"1.20.1"})},
       R"("supportedLoaders":["Fabric","Quilt"],"gameVersions":["1.20.1"],"recommendedLoader":"Quilt",)"
       R"("recommendedGameVersion":"1.20.1","latestVersionId":"V0000001"})"},
      {"even one the project does not list",
       {{"loaders", {"fabric"}}, {"game_versions", {"1.20.1"}}},
       {version({"quilt"}, {"1.20.1"})},
       R"("supportedLoaders":["Fabric"],"gameVersions":["1.20.1"],"recommendedLoader":"Quilt",)"
       R"("recommendedGameVersion":"1.20.1","latestVersionId":"V0000001"})"},
      {"a latest version without a game loader",
       {{"loaders", {"fabric"}}, {"game_versions", {"1.20.1"}}},
       {version({"minecraft"}, {"1.20.1"})},
       R"("supportedLoaders":["Fabric"],"gameVersions":["1.20.1"],"recommendedLoader":"Fabric",)"
       R"("recommendedGameVersion":"1.20.1","latestVersionId":"V0000001"})"},
      {"vanilla dropped, one loader in two spellings listed once",
       {{"loaders", {"vanilla", "Forge", "forge"}}, {"game_versions", Json::array()}},
       Json::array(),
       R"("supportedLoaders":["Forge"],"gameVersions":[],"recommendedLoader":"Forge",)"
       R"("recommendedGameVersion":null,"latestVersionId":null})"},
      {"a resource pack",
       {{"loaders", {"minecraft"}}, {"game_versions", {"1.20.1"}}},
       {version({"minecraft"}, {"1.20.1"})},
       R"("supportedLoaders":[],"gameVersions":["1.20.1"],"recommendedLoader":null,)"
       R"("recommendedGameVersion":"1.20.1","latestVersionId":"V0000001"})"},
      {"plugin-server loaders never show",
       {{"loaders", {"paper", "bukkit", "fabric-loader"}}, {"game_versions", Json::array()}},
       {version({"paper"}, Json::array())},
       R"("supportedLoaders":["Fabric"],"gameVersions":[],"recommendedLoader":"Fabric",)"
       R"("recommendedGameVersion":null,"latestVersionId":"V0000001"})"},
      {"the versions speak when the project names no loader",
       {{"game_versions", {"1.19.2", "1.20.1"}}},
       {version({"fabric"}, {"1.20.1"}), version({"forge", "fabric"}, {"1.19.2"})},
       R"("supportedLoaders":["Fabric","Forge"],"gameVersions":["1.20.1","1.19.2"],"recommendedLoader":"Fabric",)"
       R"("recommendedGameVersion":"1.20.1","latestVersionId":"V0000001"})"},
      {"no versions: newest game version first",
       {{"loaders", {"quilt"}}, {"game_versions", {"1.19", "1.20", "1.20.1"}}},
       Json::array(),
       R"("supportedLoaders":["Quilt"],"gameVersions":["1.20.1","1.20","1.19"],"recommendedLoader":"Quilt",)"
       R"("recommendedGameVersion":"1.20.1","latestVersionId":null})"},
      {"the latest version's own first game version",
       {{"loaders", {"fabric"}}, {"game_versions", {"1.20", "1.20.1"}}},
       {version({"fabric"}, {"1.20.1", "1.20"})},
       R"("supportedLoaders":["Fabric"],"gameVersions":["1.20.1","1.20"],"recommendedLoader":"Fabric",)"
       R"("recommendedGameVersion":"1.20.1","latestVersionId":"V0000001"})"},
      {"a latest version without game versions",
       {{"loaders", {"fabric"}}, {"game_versions", {"1.19", "1.20"}}},
       {version({"fabric"}, Json::array())},
       R"("supportedLoaders":["Fabric"],"gameVersions":["1.20","1.19"],"recommendedLoader":"Fabric",)"
       R"("recommendedGameVersion":"1.20","latestVersionId":"V0000001"})"},
      {"nothing at all", Json::object(), Json::array(),
       R"("supportedLoaders":[],"gameVersions":[],"recommendedLoader":null,)"
       R"("recommendedGameVersion":null,"latestVersionId":null})"},
  };
  int n = 0;
  for (const auto& c : cases) {
    // A fresh id per row gives each its own pair of paths, so no row can be answered with the
    // replies of another.
    const std::string id = test::catalogue_id('P', ++n);
    Json project = {{"title", c.name}, {"project_type", "mod"}, {"downloads", 1}};
    project.update(c.project_members);
    Json versions = Json::array();
    // Restarts for each row, so the latest version is V0000001 wherever a row has versions, which
    // is the id the expected tails contain.
    int v = 0;
    for (const auto& entry : c.versions) {
      Json record = {{"id", test::catalogue_id('V', ++v)}, {"project_id", id}, {"files", Json::array()}};
      // Adds the row's loaders and game_versions to the members needed for a readable version
      // record.
      record.update(entry);
      versions.push_back(record);
    }
    // Both paths are needed, since an inspection asks for the project and then for its version
    // list.
    server.add("/v2/project/" + id, FixtureResponse::json(project.dump()), "", test::kModrinthApi);
    server.add("/v2/project/" + id + "/version", FixtureResponse::json(versions.dump()), "",
               test::kModrinthApi);
    auto answer = ok("inspect_modrinth_project", {{"projectId", id}});
    // The fixed head is built here and the row supplies the rest. Comparing text and not parsed
    // values also checks the order of members and that an absent recommendation is written as
    // null.
    EXPECT_EQ(answer.dump(), R"({"projectId":")" + id + R"(","title":")" + c.name +
                                 R"(","projectType":"mod",)" + c.answer_tail)
        << c.name;
  }
}

TEST_F(Browse, InspectionFailures) {
  EXPECT_EQ(error("inspect_modrinth_project", {{"projectId", "sodium"}}), "ID de Modrinth inválido: sodium");
  // The slug is turned away by its form alone, with no lookup.
  EXPECT_EQ(server.request_count(), 0u);
  // A project that fails ends the inspection before its versions are asked for.
  EXPECT_EQ(error("inspect_modrinth_project", {{"projectId", "AAAAAAAA"}}),
            "El servidor remoto devolvió HTTP 404 Not Found");
  EXPECT_TRUE(mirror.api_requests("/v2/project/AAAAAAAA/version").empty());
  // Replaces the 404 of the step before with a reply that is valid JSON of the wrong shape, an
  // array where an object belongs. It must be reported as an invalid reply and not read as a
  // project with nothing in it.
  server.add("/v2/project/AAAAAAAA", FixtureResponse::json(R"([])"), "", test::kModrinthApi);
  EXPECT_EQ(
      error("inspect_modrinth_project", {{"projectId", "AAAAAAAA"}})
          .rfind("Respuesta de Modrinth inválida: invalid length 0, expected struct ModrinthProject", 0),
      0u);
}

TEST_F(Browse, RealVersionList) {
  const auto dir = test::real_fixtures_dir();
  if (dir.empty()) GTEST_SKIP() << "../shared/fixtures/real is absent";
  server.add_file("/v2/project/gvQqBUqZ/version", dir / "modrinth" / "api-v2-project-versions.json");
  server.add_file("/v2/project/gvQqBUqZ", dir / "modrinth" / "api-v2-project-modmenu.json");
  auto list = ok("list_modrinth_versions", {{"projectId", "gvQqBUqZ"}});
  // The recording has fewer entries than the limit of 50, so the list comes back whole.
  EXPECT_EQ(list.size(), 43u);
  for (const auto& entry : list) EXPECT_FALSE(entry["channel"].get<std::string>().empty());
  auto compat = ok("inspect_modrinth_project", {{"projectId", "gvQqBUqZ"}});
  EXPECT_FALSE(compat["supportedLoaders"].empty());
  // Ties the two commands together: the latest version named by the inspection must be the first
  // entry of the version list.
  EXPECT_EQ(compat["latestVersionId"], list[0]["id"]);
}

}  // namespace

}  // namespace browse_test
