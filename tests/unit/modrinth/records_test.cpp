// The catalogue records as the Modrinth API and the page send them, and the compact answers the
// page receives.
#include <gtest/gtest.h>

#include <fstream>

#include "content/catalogue_records.h"
#include "content/content_result.h"
#include "modrinth/records.h"
#include "support/temp_dir.h"

namespace records_test {

using namespace quarn;
using namespace quarn::content;
using namespace quarn::modrinth;

namespace {

// One row of a table of reads. `error` holds only a piece of the expected message, since the
// comparison is a substring search, so a row can name the part that matters and leave out the
// rest.
struct ReadCase {
  const char* name;
  std::string text;
  std::string error;  // empty: the read succeeds
};

// Reads `text` as T and compares the outcome; answers the record when it was read.
template <class T>
std::optional<T> expect_read(const ReadCase& c) {
  auto r = json::from_text<T>(c.text);
  if (c.error.empty()) {
    EXPECT_TRUE(r.ok()) << c.name << ": " << (r.ok() ? "" : r.error());
    // EXPECT_TRUE lets the test go on after a failure, so the result is checked again before its
    // value is moved out.
    if (r.ok()) return std::move(r).value();
  } else {
    EXPECT_FALSE(r.ok()) << c.name;
    // The same guard the other way round: if a read that had to fail succeeds, there is no error
    // text to search, and the line above has already reported it.
    if (!r.ok()) {
      EXPECT_NE(r.error().find(c.error), std::string::npos) << c.name << ": " << r.error();
    }
  }
  // Reached both when a read was refused as expected and when it failed against expectation, so a
  // caller that wants the record has to test the optional before using it.
  return std::nullopt;
}

// The smallest file entry the tables rely on: `hashes` has to be there but may be empty, and
// `primary` is left out.
const std::string kFile = R"({"url":"https://cdn.modrinth.com/a.jar","filename":"a.jar","hashes":{}})";

// Builds a version with only the members that must be present, then appends `members`, which is
// raw JSON text without a leading comma. For example `"name":null` makes the object end in
// `],"name":null}`. Empty text adds no comma, because a comma before the closing brace would be
// invalid JSON.
std::string version_with(const std::string& members) {
  return R"({"id":"AAAAAAAA","project_id":"BBBBBBBB","game_versions":["1.20.1"],"loaders":["fabric"],"files":[)" +
         kFile + "]" + (members.empty() ? "" : "," + members) + "}";
}

TEST(ModrinthRecords, VersionTable) {
  // A default stands in for an absent member, not for a null one: version_with("") reads, while
  // `"name":null` is refused. An object needs five members, but the array form goes by position
  // and has to reach the last required one: ten elements read, two are refused with their count.
  // Errors inside a file, a dependency or a list element come up as the failure of the whole
  // version. With several members missing, the first declared is named, so `{"files":[]}`
  // complains of `id`.
  const std::vector<ReadCase> cases = {
      {"defaults of the optional texts and lists", version_with(""), ""},
      {"extra members with nested values", version_with(R"("downloads":5,"x":{"y":[1,{"z":null}]})"), ""},
      {"name null", version_with(R"("name":null)"), "invalid type: null"},
      {"version_type null", version_with(R"("version_type":null)"), "invalid type: null"},
      {"no files", R"({"id":"A","project_id":"B","game_versions":[],"loaders":[]})", "missing field `files`"},
      {"no loaders", R"({"id":"A","project_id":"B","game_versions":[],"files":[]})",
       "missing field `loaders`"},
      {"no game_versions", R"({"id":"A","project_id":"B","loaders":[],"files":[]})",
       "missing field `game_versions`"},
      {"checks in declaration order", R"({"files":[]})", "missing field `id`"},
      {"id twice", R"({"id":"A","id":"B"})", "duplicate field `id`"},
      {"dependency without type", version_with(R"("dependencies":[{"project_id":"CCCCCCCC"}])"),
       "missing field `dependency_type`"},
      {"a bad file fails the whole version",
       R"({"id":"A","project_id":"B","game_versions":[],"loaders":[],"files":[{"url":"u","filename":"f"}]})",
       "missing field `hashes`"},
      {"a bad list element fails the whole version",
       R"({"id":"A","project_id":"B","game_versions":["1.20.1",5],"loaders":[],"files":[]})",
       "invalid type: integer `5`, expected a string"},
      {"trailing text", version_with("") + " x", "trailing characters"},
      {"wrong type names the record", "5", "expected struct ModrinthVersion"},
      {"positional form with the defaults left off",
       R"(["AAAAAAAA","BBBBBBBB","n","1.0","release","2024",["1.20.1"],["fabric"],[],[]])", ""},
      {"positional form too short for a required member", R"(["AAAAAAAA","BBBBBBBB"])",
       "invalid length 2, expected struct ModrinthVersion with 10 elements"},
  };
  // Only the outcome of each row counts here, so the records are dropped. The checks inside are
  // not fatal, and one failing row does not hide those after it.
  for (const auto& c : cases) expect_read<ModrinthVersion>(c);

  // The dependency gives `version_id` as null and leaves `project_id` out; both have to end up as
  // empty optionals.
  auto v = expect_read<ModrinthVersion>(
      {"members", version_with(R"("dependencies":[{"dependency_type":"required","version_id":null}])"), ""});
  // Stops the test here if the read failed, since the lines below dereference the optional.
  ASSERT_TRUE(v);
  EXPECT_EQ(v->name, "");
  EXPECT_EQ(v->date_published, "");
  ASSERT_EQ(v->dependencies.size(), 1u);
  EXPECT_FALSE(v->dependencies[0].version_id);
  EXPECT_FALSE(v->dependencies[0].project_id);
  ASSERT_EQ(v->files.size(), 1u);
  // kFile names neither `primary` nor a hash, so these three lines check what absent members of a
  // nested record become.
  EXPECT_FALSE(v->files[0].primary);
  EXPECT_FALSE(v->files[0].hashes.sha1);
  EXPECT_FALSE(v->files[0].hashes.sha512);
}

TEST(ModrinthRecords, ProjectTable) {
  // A null `icon_url` is accepted as no icon, while the lists left out here become empty ones. The
  // table below shows that a null list is refused all the same.
  auto p = expect_read<ModrinthProject>(
      {"minimal", R"({"title":"T","project_type":"mod","icon_url":null,"downloads":3})", ""});
  ASSERT_TRUE(p);
  EXPECT_FALSE(p->icon_url);
  EXPECT_TRUE(p->loaders.empty());
  EXPECT_TRUE(p->game_versions.empty());

  const std::vector<ReadCase> cases = {
      {"no title", R"({"project_type":"mod"})", "missing field `title`"},
      {"loaders null", R"({"title":"T","project_type":"mod","loaders":null})", "invalid type: null"},
      {"an array", "[]", "invalid length 0, expected struct ModrinthProject"},
      {"a string", R"("x")", "expected struct ModrinthProject"},
      {"empty body", "", "EOF"},
  };
  for (const auto& c : cases) expect_read<ModrinthProject>(c);
}

TEST(CatalogueRecords, SearchQueryTable) {
  // Five members without the braces, so that a row can append a sixth before closing the object.
  const std::string base = R"("query":"q","projectType":"mod","version":"","loader":"","offset":0)";
  // `limit` may be absent or null in an object, but the array form wants exactly six elements:
  // five are refused even though the missing one is the optional `limit`, and null has to hold its
  // place. An empty `version` is a value, whereas an absent one is an error. The offset 4294967296
  // is 2^32, one more than a u32 can hold.
  const std::vector<ReadCase> cases = {
      {"no limit", "{" + base + "}", ""},
      {"limit null", "{" + base + R"(,"limit":null})", ""},
      {"limit 0", "{" + base + R"(,"limit":0})", ""},
      {"extra key", "{" + base + R"(,"page":3})", ""},
      {"no version", R"({"query":"q","projectType":"mod","loader":"","offset":0})",
       "missing field `version`"},
      {"no offset", R"({"query":"q","projectType":"mod","version":"","loader":""})",
       "missing field `offset`"},
      {"offset -1", R"({"query":"q","projectType":"mod","version":"","loader":"","offset":-1})",
       "invalid value: integer `-1`, expected u32"},
      {"offset 1.5", R"({"query":"q","projectType":"mod","version":"","loader":"","offset":1.5})",
       "invalid type: floating point `1.5`, expected u32"},
      {"offset over u32", R"({"query":"q","projectType":"mod","version":"","loader":"","offset":4294967296})",
       "expected u32"},
      {"query null", R"({"query":null,"projectType":"mod","version":"","loader":"","offset":0})",
       "invalid type: null"},
      {"key twice", "{" + base + R"(,"query":"again"})", "duplicate field `query`"},
      {"six elements", R"(["q","mod","","",0,null])", ""},
      {"five elements", R"(["q","mod","","",0])",
       "invalid length 5, expected struct ContentSearchQuery with 6 elements"},
      {"seven elements", R"(["q","mod","","",0,null,1])", "invalid length"},
      {"not an object", "true", "expected struct ContentSearchQuery"},
  };
  for (const auto& c : cases) expect_read<ContentSearchQuery>(c);

  // The table only showed that these texts read. Here null has to give no limit and 0 a limit that
  // is present and zero, so the two stay distinguishable.
  auto q = expect_read<ContentSearchQuery>({"limit null", "{" + base + R"(,"limit":null})", ""});
  ASSERT_TRUE(q);
  EXPECT_FALSE(q->limit);
  auto zero = expect_read<ContentSearchQuery>({"limit 0", "{" + base + R"(,"limit":0})", ""});
  ASSERT_TRUE(zero && zero->limit);
  EXPECT_EQ(*zero->limit, 0u);
}

// Answers are compared as whole strings, so member order, member names and the absence of spaces
// are all part of what is checked. Changing any of them in a record breaks this test.
TEST(CatalogueRecords, CompactAnswers) {
  CatalogueSearchPage page;
  // The total is written as it was set and is not derived from the list: it stays 7 with no hits
  // here and with two hits below.
  page.total_hits = 7;
  EXPECT_EQ(json::to_json(page), R"({"hits":[],"total_hits":7})");

  // Covers the empty optionals and the escaping: quotes and the backslash come out escaped, while
  // the accented letter is written as it is. The values are given by position, so they follow the
  // order in which the members are declared.
  CatalogueHit bare{"AAAAAAAA", "Título \"x\"", "d\\e", std::nullopt, 12, "ana", "mod", std::nullopt, {}};
  CatalogueHit full{"BBBBBBBB",
                    "T",
                    "",
                    "https://i/x.png",
                    0,
                    "b",
                    "shader",
                    "https://g/1.png",
                    {"https://g/1.png", "https://g/2.png"}};
  page.hits = {bare, full};
  // An empty optional is written as null and an empty list as [], so no member disappears from the
  // answer. Hits keep snake_case names, while the records further down are written in camelCase.
  EXPECT_EQ(
      json::to_json(page),
      R"({"hits":[{"project_id":"AAAAAAAA","title":"Título \"x\"","description":"d\\e","icon_url":null,)"
      R"("downloads":12,"author":"ana","project_type":"mod","featured_gallery":null,"gallery":[]},)"
      R"({"project_id":"BBBBBBBB","title":"T","description":"","icon_url":"https://i/x.png","downloads":0,)"
      R"("author":"b","project_type":"shader","featured_gallery":"https://g/1.png",)"
      R"("gallery":["https://g/1.png","https://g/2.png"]}],"total_hits":7})");

  ProjectCompatibility empty{"AAAAAAAA", "T",          "resourcepack", {},
                             {},         std::nullopt, std::nullopt,   std::nullopt};
  EXPECT_EQ(
      json::to_json(empty),
      R"({"projectId":"AAAAAAAA","title":"T","projectType":"resourcepack","supportedLoaders":[],)"
      R"("gameVersions":[],"recommendedLoader":null,"recommendedGameVersion":null,"latestVersionId":null})");
  // Loaders are enum values written by name, both inside the list and as the recommended one.
  ProjectCompatibility some{"AAAAAAAA", "T",
                            "mod",      {instances::Loader::Forge, instances::Loader::NeoForge},
                            {"1.20.1"}, instances::Loader::NeoForge,
                            "1.20.1",   "VVVVVVVV"};
  EXPECT_EQ(
      json::to_json(some),
      R"({"projectId":"AAAAAAAA","title":"T","projectType":"mod","supportedLoaders":["Forge","NeoForge"],)"
      R"("gameVersions":["1.20.1"],"recommendedLoader":"NeoForge","recommendedGameVersion":"1.20.1",)"
      R"("latestVersionId":"VVVVVVVV"})");

  // A list of entries is written as a bare array, with no object around it.
  EXPECT_EQ(json::to_json(std::vector<ContentVersionEntry>{}), "[]");
  EXPECT_EQ(json::to_json(std::vector<ContentVersionEntry>{
                {"1", "n", "v", {"1.20.1"}, {}, "beta", "2024-01-01T00:00:00Z"}}),
            R"([{"id":"1","name":"n","versionNumber":"v","gameVersions":["1.20.1"],"loaders":[],)"
            R"("channel":"beta","publishedAt":"2024-01-01T00:00:00Z"}])");

  EXPECT_EQ(json::to_json(ContentInstallResult{"Hecho.", 3}), R"({"message":"Hecho.","filesInstalled":3})");
}

// Reads the bytes unchanged. A file that cannot be opened gives an empty string, which then shows
// up as a failed read in the test.
std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(ModrinthRecords, RealReplies) {
  const auto dir = test::real_fixtures_dir();
  // Without the saved replies the test is reported as skipped, not as passed.
  if (dir.empty()) GTEST_SKIP() << "../shared/fixtures/real is absent";
  const auto modrinth = dir / "modrinth";

  auto versions = read_modrinth_versions(slurp(modrinth / "api-v2-project-versions.json"));
  ASSERT_TRUE(versions.ok()) << versions.error();
  // This count and the others below, like the first hit's id, belong to the saved replies, so
  // replacing a fixture means updating them.
  ASSERT_EQ(versions->size(), 43u);
  for (const auto& v : *versions) {
    EXPECT_EQ(v.id.size(), 8u);
    EXPECT_FALSE(v.files.empty());
    // Either hash is enough, as both are optional in the record.
    EXPECT_TRUE(v.files.front().hashes.sha512 || v.files.front().hashes.sha1);
  }

  auto project = read_modrinth_project(slurp(modrinth / "api-v2-project-modmenu.json"));
  ASSERT_TRUE(project.ok()) << project.error();
  EXPECT_FALSE(project->loaders.empty());

  auto projects = json::from_text<std::vector<ModrinthProject>>(slurp(modrinth / "api-v2-projects.json"));
  ASSERT_TRUE(projects.ok()) << projects.error();
  EXPECT_EQ(projects->size(), 6u);

  // Describes the reply's outer object just for this test. Both lists are required, so a reply
  // lacking one of them fails the read.
  struct Dependencies {
    std::vector<ModrinthProject> projects;
    std::vector<ModrinthVersion> versions;
    static constexpr auto json_fields() {
      return json::record<Dependencies>("Dependencies", json::required("projects", &Dependencies::projects),
                                        json::required("versions", &Dependencies::versions));
    }
  };
  auto deps = json::from_text<Dependencies>(slurp(modrinth / "api-v2-project-dependencies.json"));
  ASSERT_TRUE(deps.ok()) << deps.error();
  EXPECT_FALSE(deps->versions.empty());

  // The same record that CompactAnswers writes for the page is read here straight from the search
  // reply, so its member names have to suit both directions.
  auto search = json::from_text<CatalogueSearchPage>(slurp(modrinth / "api-v2-search.json"));
  ASSERT_TRUE(search.ok()) << search.error();
  EXPECT_EQ(search->total_hits, 13560u);
  ASSERT_FALSE(search->hits.empty());
  EXPECT_EQ(search->hits[0].project_id, "P7dR8mSH");
  EXPECT_FALSE(search->hits[0].featured_gallery);
}

}  // namespace

}  // namespace records_test
