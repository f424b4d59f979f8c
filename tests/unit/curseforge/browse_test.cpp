// The search address for a table of queries, and the catalogue records made from CurseForge's
// projects and files.
#include <gtest/gtest.h>

#include "curseforge/browse.h"
#include "json/json.h"

namespace browse_test {

using namespace quarn;
using namespace quarn::curseforge;

namespace {

// The defaults give a mod search with no text filter beyond `text`, no version, no loader and
// offset 0. The limit stays unset rather than 0 because the two differ: an unset limit gives a
// page size of 12, a limit of 0 gives 1.
content::ContentSearchQuery query(std::string text, std::string type = "mod", std::string version = "",
                                  std::string loader = "", std::uint32_t offset = 0,
                                  std::optional<std::uint32_t> limit = std::nullopt) {
  // Filled by position, so the argument order here must follow the field order of
  // ContentSearchQuery. Several fields are strings, and swapping two of them would still compile.
  return {std::move(text), std::move(type), std::move(version), std::move(loader), offset, limit};
}

// The expected addresses are compared as whole strings, so the order of the parameters counts as
// well as their values. Optional parameters come last, in the order searchFilter, gameVersion,
// modLoaderType, and one without a usable value is left out instead of being sent empty.
TEST(CurseForgeSearchUrl, QueryPairsInOrderFormEncoded) {
  // Ends at "classId=", so each tail below starts with the class number that the project type maps
  // to, such as 6 for "mod" or 6552 for "shader".
  const std::string base = "https://api.curseforge.com/v1/mods/search?gameId=432&classId=";
  // The limit is clamped to 1 through 24: 0 becomes 1, 5 stays 5, 1000 becomes 24. Text and
  // version are trimmed, and the text also loses the wide spaces U+3000 and U+00A0, so text of
  // blanks alone sends no searchFilter. Encoding is that of a form: a space becomes "+", "~"
  // becomes %7E, and "*" stays. The loader ignores letter case but is not trimmed, so "Fabric"
  // sends 4 while " fabric" sends nothing.
  const std::vector<std::pair<content::ContentSearchQuery, std::string>> cases = {
      {query(""), "6&sortField=2&sortOrder=desc&pageSize=12&index=0"},
      {query("", "mod", "", "", 0, 0), "6&sortField=2&sortOrder=desc&pageSize=1&index=0"},
      {query("", "mod", "", "", 0, 5), "6&sortField=2&sortOrder=desc&pageSize=5&index=0"},
      {query("", "mod", "", "", 0, 24), "6&sortField=2&sortOrder=desc&pageSize=24&index=0"},
      {query("", "mod", "", "", 10000, 1000), "6&sortField=2&sortOrder=desc&pageSize=24&index=10000"},
      {query("", "shader"), "6552&sortField=2&sortOrder=desc&pageSize=12&index=0"},
      {query("", "resourcepack"), "12&sortField=2&sortOrder=desc&pageSize=12&index=0"},
      {query("", "world"), "17&sortField=2&sortOrder=desc&pageSize=12&index=0"},
      {query("", "modpack"), "4471&sortField=2&sortOrder=desc&pageSize=12&index=0"},
      {query("", "datapack"), "6945&sortField=2&sortOrder=desc&pageSize=12&index=0"},
      {query(" fast & furious* ~ñ "),
       "6&sortField=2&sortOrder=desc&pageSize=12&index=0&searchFilter=fast+%26+furious*+%7E%C3%B1"},
      {query(" \t\u3000 "), "6&sortField=2&sortOrder=desc&pageSize=12&index=0"},
      {query("\u3000jei\u00a0", "mod", " 1.20.1 ", "Fabric"),
       "6&sortField=2&sortOrder=desc&pageSize=12&index=0&searchFilter=jei&gameVersion=1.20.1&modLoaderType="
       "4"},
      {query("", "mod", "1.19.2", "neoforge"),
       "6&sortField=2&sortOrder=desc&pageSize=12&index=0&gameVersion=1.19.2&modLoaderType=6"},
      {query("", "mod", "", " fabric"), "6&sortField=2&sortOrder=desc&pageSize=12&index=0"},
      {query("", "mod", "", "Vanilla"), "6&sortField=2&sortOrder=desc&pageSize=12&index=0"},
  };
  for (const auto& [q, tail] : cases) {
    // Limit, offset and version are not part of the trace, so rows that differ just in those are
    // told apart by the address printed on failure.
    SCOPED_TRACE(q.query + "|" + q.project_type + "|" + q.loader);
    auto url = curseforge_search_url(q);
    ASSERT_TRUE(url.ok()) << url.error();
    EXPECT_EQ(*url, base + tail);
  }
  // The project type must match exactly. Capitals, a leading space, an empty string and a plural
  // are refused with an error and do not fall back to "mod".
  for (const char* type : {"Mod", " mod", "", "shaders"})
    EXPECT_EQ(curseforge_search_url(query("", type)).error(),
              "Tipo de contenido de CurseForge no soportado.");
}

TEST(CurseForgeSearchUrl, BoundsComeBeforeAnythingElse) {
  // No key, no request: the bounds are judged first.
  const std::string refused = "Parámetros de búsqueda inválidos.";
  // 201 blanks would trim to nothing, so the refusal shows that the length is measured on the raw
  // text, before trimming.
  EXPECT_EQ(search_curseforge(query(std::string(201, ' ')), nullptr).error(), refused);
  std::string two_byte_characters;
  // 100 two-byte letters make 200 bytes, and the blank added below makes 201 bytes but only 101
  // characters. The refusal therefore shows that the bound counts bytes.
  for (int i = 0; i < 100; ++i) two_byte_characters += "ñ";
  EXPECT_EQ(search_curseforge(query(two_byte_characters + " "), nullptr).error(), refused);
  // One past 10000, the largest offset in the address table above.
  EXPECT_EQ(search_curseforge(query("", "mod", "", "", 10001), nullptr).error(), refused);
}

// ASSERT macros need a void function, so a failed read is recorded with EXPECT and an empty
// response is returned. The calling test then carries on and fails its comparison too, without
// dereferencing a failed result.
CfSearchResponse search_answer(const std::string& body) {
  auto read = json::from_text<CfSearchResponse>(body);
  EXPECT_TRUE(read.ok()) << read.error();
  return read.ok() ? *read : CfSearchResponse{};
}

// The first project is full and the other two sparse, to show the fallbacks: no author becomes
// "CurseForge", no summary an empty string, no downloads 0, and an absent or empty logo a null
// icon. Class 5 has no type of its own and is reported as "mod".
TEST(CurseForgeCatalogueRecords, SearchHits) {
  // Of the four screenshots, one has a null address and one has none. Both are dropped, so the
  // gallery holds s1 and s2, and the featured picture is the first that remains, not the first in
  // the list. Only the first author is kept.
  const auto result = to_search_result(search_answer(R"({"data":[
      {"id":238222,"classId":6,"name":"JEI","summary":"Items","downloadCount":300000000,
       "authors":[{"name":"mezz"},{"name":"other"}],"logo":{"url":"https://media.forgecdn.net/l.png"},
       "screenshots":[{"url":null},{},{"url":"https://media.forgecdn.net/s1.png"},{"url":"https://media.forgecdn.net/s2.png"}]},
      {"id":5,"classId":5,"name":"Plain \"quoted\""},
      {"id":6,"classId":6552,"name":"Shader","logo":{}}],
      "pagination":{"totalCount":123456}})"));
  // Comparing the JSON text also pins the key names, their order, and that absent values are
  // written as null instead of being left out.
  EXPECT_EQ(
      json::to_json(result),
      R"({"hits":[)"
      R"({"project_id":"238222","title":"JEI","description":"Items","icon_url":"https://media.forgecdn.net/l.png",)"
      R"("downloads":300000000,"author":"mezz","project_type":"mod",)"
      R"("featured_gallery":"https://media.forgecdn.net/s1.png",)"
      R"("gallery":["https://media.forgecdn.net/s1.png","https://media.forgecdn.net/s2.png"]},)"
      R"({"project_id":"5","title":"Plain \"quoted\"","description":"","icon_url":null,"downloads":0,)"
      R"("author":"CurseForge","project_type":"mod","featured_gallery":null,"gallery":[]},)"
      R"({"project_id":"6","title":"Shader","description":"","icon_url":null,"downloads":0,)"
      R"("author":"CurseForge","project_type":"shader","featured_gallery":null,"gallery":[]}],)"
      R"("total_hits":123456})");
}

// Loaders and game versions are gathered from the file indexes without repeats, in order of first
// appearance, and the recommended ones are the first of each list. Loader number 3 adds no loader,
// yet its version 1.18.2 is still listed. The latest version is the first entry of latestFiles:
// 900 is chosen although 901 has the later date.
TEST(CurseForgeCatalogueRecords, ProjectCompatibility) {
  auto read = json::from_text<CfMod>(R"({"id":42,"name":"Create","latestFilesIndexes":[
      {"gameVersion":"1.20.1","modLoader":1},{"gameVersion":"1.20.1","modLoader":6},
      {"gameVersion":"1.19.2","modLoader":1},{"gameVersion":"1.18.2","modLoader":3},
      {"gameVersion":"1.18.2"}],
      "latestFiles":[{"id":900,"modId":42,"fileName":"b.jar","fileDate":"2024-01-01"},
                     {"id":901,"modId":42,"fileName":"a.jar","fileDate":"2025-01-01"}]})");
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(
      json::to_json(to_project_compatibility(*read)),
      R"({"projectId":"42","title":"Create","projectType":"mod","supportedLoaders":["Forge","NeoForge"],)"
      R"("gameVersions":["1.20.1","1.19.2","1.18.2"],"recommendedLoader":"Forge",)"
      R"("recommendedGameVersion":"1.20.1","latestVersionId":"900"})");

  // Numbers 0 and 2 name no loader either, so the list is empty and the recommended loader is
  // null, while the version is still recommended. Without latestFiles the latest version id is
  // null.
  auto bare = json::from_text<CfMod>(R"({"id":7,"classId":17,"name":"Map",
      "latestFilesIndexes":[{"gameVersion":"1.20.4","modLoader":0},{"gameVersion":"1.20.4","modLoader":2}]})");
  ASSERT_TRUE(bare.ok()) << bare.error();
  EXPECT_EQ(json::to_json(to_project_compatibility(*bare)),
            R"({"projectId":"7","title":"Map","projectType":"world","supportedLoaders":[],)"
            R"("gameVersions":["1.20.4"],"recommendedLoader":null,"recommendedGameVersion":"1.20.4",)"
            R"("latestVersionId":null})");

  // Class 5 and an absent class both end at "mod", the fallback.
  const std::vector<std::pair<std::optional<std::uint32_t>, std::string>> classes = {
      {12, "resourcepack"}, {17, "world"}, {4471, "modpack"}, {6552, "shader"},
      {6945, "datapack"},   {6, "mod"},    {5, "mod"},        {std::nullopt, "mod"}};
  for (const auto& [cls, word] : classes) EXPECT_EQ(project_type_of_class(cls), word);
}

// One gameVersions list mixes versions, loaders and other tags. "1.20.1" goes to the versions, the
// loader names go to the loaders in their original spelling, and "Client", "Java 17" and the empty
// string are dropped. A blank display name gives way to the file name, but " Mod 2 " keeps its
// spaces. Release type 2 is beta, 3 is alpha, and the unknown 9 counts as release.
TEST(CurseForgeCatalogueRecords, VersionEntries) {
  auto files = parse_cf_file_list_response(R"({"data":[
      {"id":1,"modId":9,"displayName":"  ","fileName":"mod-1.jar","fileDate":"2024-05-01T10:00:00.123Z",
       "releaseType":2,"gameVersions":["1.20.1","Forge","Client","Java 17","NeoForge","FABRIC",""]},
      {"id":2,"modId":9,"displayName":" Mod 2 ","fileName":"mod-2.jar","releaseType":3},
      {"id":3,"modId":9,"fileName":"mod-3.jar","releaseType":1},
      {"id":4,"modId":9,"displayName":"Mod 4","fileName":"mod-4.jar","releaseType":9}]})");
  ASSERT_TRUE(files.ok()) << files.error();
  std::vector<content::ContentVersionEntry> entries;
  for (const CfFile& file : *files) entries.push_back(to_version_entry(file));
  EXPECT_EQ(
      json::to_json(entries),
      R"([{"id":"1","name":"mod-1.jar","versionNumber":"mod-1.jar","gameVersions":["1.20.1"],)"
      R"("loaders":["Forge","NeoForge","FABRIC"],"channel":"beta","publishedAt":"2024-05-01T10:00:00.123Z"},)"
      R"({"id":"2","name":" Mod 2 ","versionNumber":"mod-2.jar","gameVersions":[],"loaders":[],)"
      R"("channel":"alpha","publishedAt":""},)"
      R"({"id":"3","name":"mod-3.jar","versionNumber":"mod-3.jar","gameVersions":[],"loaders":[],)"
      R"("channel":"release","publishedAt":""},)"
      R"({"id":"4","name":"Mod 4","versionNumber":"mod-4.jar","gameVersions":[],"loaders":[],)"
      R"("channel":"release","publishedAt":""}])");
}

}  // namespace

}  // namespace browse_test
