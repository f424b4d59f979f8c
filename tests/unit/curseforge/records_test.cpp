// The CurseForge records against small answers that show each reading rule, and the real API
// objects of a public mirror's export read without error.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "curseforge/api.h"
#include "curseforge/records.h"
#include "support/temp_dir.h"

namespace records_test {

using namespace quarn;
using namespace quarn::curseforge;

namespace {

// Both arguments are pasted in as raw JSON, which lets a case hold text that a JSON object could
// not represent, such as a key given twice. `mod` becomes the single element of "data".
std::string search_body(const std::string& mod, const std::string& pagination = R"({"totalCount":1})") {
  return R"({"data":[)" + mod + R"(],"pagination":)" + pagination + "}";
}

// The body is a whole answer, so faults outside the project, such as absent pagination or trailing
// text, fit the same table.
struct Case {
  const char* name;
  std::string body;
  const char* error_part;  // empty: the answer reads
};

// One fault anywhere refuses the entire answer; no project is dropped to save the rest. Absent and
// null are different things: summary may be left out but not be null, while modLoader may be null.
// Whole-number fields refuse 12.0 even though it has no real fraction.
TEST(CurseForgeRecords, SearchAnswersAcceptOrRefuseAsAWhole) {
  // Placed before a file that lacks its name, so the case shows that a good first element does not
  // hide a bad second one.
  const std::string file_ok = R"({"id":1,"modId":2,"fileName":"a.jar"})";
  const std::vector<Case> cases = {
      {"minimal project", search_body(R"({"id":5,"name":"A"})"), ""},
      {"unknown keys of any shape skipped",
       search_body(R"({"id":5,"name":"A","x":{"y":[1,{"z":null}]},"categories":[]})"), ""},
      {"logo null, absent and empty object", search_body(R"({"id":5,"name":"A","logo":{}})"), ""},
      {"classId 5 kept", search_body(R"({"id":5,"name":"A","classId":5})"), ""},
      {"index without loader",
       search_body(R"({"id":5,"name":"A","latestFilesIndexes":[{"gameVersion":"1.20.1","modLoader":null}]})"),
       ""},
      {"no pagination", R"({"data":[]})", "missing field `pagination`"},
      {"pagination without totalCount", search_body(R"({"id":5,"name":"A"})", "{}"),
       "missing field `totalCount`"},
      {"summary null", search_body(R"({"id":5,"name":"A","summary":null})"), "invalid type: null"},
      {"downloadCount with a fraction", search_body(R"({"id":5,"name":"A","downloadCount":12.0})"),
       "invalid type"},
      {"negative id", search_body(R"({"id":-5,"name":"A"})"), "invalid"},
      {"missing name", search_body(R"({"id":5})"), "missing field `name`"},
      {"name twice", search_body(R"({"id":5,"name":"A","name":"B"})"), "duplicate field `name`"},
      {"bad nested latest file",
       search_body(R"({"id":5,"name":"A","latestFiles":[)" + file_ok + R"(,{"id":1,"modId":2}]})"),
       "missing field `fileName`"},
      {"hash without algo",
       search_body(
           R"({"id":5,"name":"A","latestFiles":[{"id":1,"modId":2,"fileName":"a","hashes":[{"value":"x"}]}]})"),
       "missing field `algo`"},
      {"short array for a project", search_body(R"([5,null,"A"])"), "expected struct CfMod with 11 elements"},
      {"trailing text", search_body(R"({"id":5,"name":"A"})") + " x", "trailing characters"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto read = json::from_text<CfSearchResponse>(c.body);
    // `error_part` is a C string, so it is wrapped in std::string to compare its contents and not
    // its address.
    if (std::string(c.error_part).empty()) {
      EXPECT_TRUE(read.ok()) << read.error();
    } else {
      ASSERT_FALSE(read.ok());
      // A search within the message, since the expected text is only the part that names the
      // fault.
      EXPECT_NE(read.error().find(c.error_part), std::string::npos) << read.error();
    }
  }
}

// The id is the largest 64-bit unsigned value, 2^64 - 1, which a double cannot hold exactly, so
// reading it through one would change it. Absent text and counts become "" and 0, while an absent
// class and a null logo leave their optionals empty.
TEST(CurseForgeRecords, DefaultsAndOptionalsOfAProject) {
  auto read = json::from_text<CfSearchResponse>(
      search_body(R"({"id":18446744073709551615,"name":"A","logo":null,"links":{"websiteUrl":null}})",
                  R"({"totalCount":12345})"));
  ASSERT_TRUE(read.ok()) << read.error();
  const CfMod& mod = read->data.at(0);
  EXPECT_EQ(mod.id, 18446744073709551615ULL);
  EXPECT_FALSE(mod.class_id);
  EXPECT_EQ(mod.summary, "");
  EXPECT_EQ(mod.download_count, 0u);
  EXPECT_FALSE(mod.logo);
  // Asserted because the next line dereferences it. An object whose only address is null is still
  // present; just the address inside it is empty.
  ASSERT_TRUE(mod.links);
  EXPECT_FALSE(mod.links->website_url);
  EXPECT_EQ(read->pagination.total_count, 12345u);
}

TEST(CurseForgeRecords, FileListsReadTheirDefaultsAndRefuseFaults) {
  // id, modId and fileName are the three keys given a value here, and the answer reads. A null
  // downloadUrl counts as absent, unlike a null displayName, which the table below refuses.
  auto minimal =
      parse_cf_file_list_response(R"({"data":[{"id":1,"modId":2,"fileName":"a.jar","downloadUrl":null}]})");
  ASSERT_TRUE(minimal.ok()) << minimal.error();
  const CfFile& file = minimal->at(0);
  EXPECT_EQ(file.display_name, "");
  EXPECT_EQ(file.file_date, "");
  EXPECT_EQ(file.release_type, 0u);
  EXPECT_FALSE(file.download_url);
  EXPECT_TRUE(file.game_versions.empty() && file.hashes.empty() && file.dependencies.empty());

  // An empty list is a valid answer with no files, while an object without "data" is refused
  // below.
  auto empty = parse_cf_file_list_response(R"({"data":[]})");
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->empty());

  // 4294967296 is 2^32, one more than a 32-bit release type can hold. It must be refused and not
  // wrapped to 0, just as -1 must not turn into a large number.
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"{}", "missing field `data`"},
      {R"({"data":[{"id":1,"modId":2,"fileName":"a","releaseType":-1}]})", "invalid"},
      {R"({"data":[{"id":1,"modId":2,"fileName":"a","releaseType":4294967296}]})", "invalid"},
      {R"({"data":[{"id":1,"modId":2,"fileName":"a","dependencies":[{"modId":3}]}]})",
       "missing field `relationType`"},
      {R"({"data":[{"id":1,"modId":2,"fileName":"a","displayName":null}]})", "invalid type: null"},
      {R"({"data":[]} {})", "trailing characters"},
  };
  for (const auto& [body, part] : refused) {
    auto read = parse_cf_file_list_response(body);
    ASSERT_FALSE(read.ok()) << body;
    EXPECT_NE(read.error().find(part), std::string::npos) << read.error();
  }
  // The other side of that boundary: 2^32 - 1 is the largest value that fits and is kept as it is.
  auto widest =
      parse_cf_file_list_response(R"({"data":[{"id":1,"modId":2,"fileName":"a","releaseType":4294967295}]})");
  ASSERT_TRUE(widest.ok());
  EXPECT_EQ(widest->at(0).release_type, 4294967295u);
}

// Letter case is ignored but blanks are not trimmed. A name without a number gives an empty
// optional and not 0, so a caller can tell that there is no loader to filter by.
TEST(CurseForgeRecords, LoaderNumbers) {
  EXPECT_EQ(cf_mod_loader_type("NeoForge"), 6u);
  EXPECT_EQ(cf_mod_loader_type("FABRIC"), 4u);
  EXPECT_EQ(cf_mod_loader_type("quilt"), 5u);
  EXPECT_EQ(cf_mod_loader_type("Forge"), 1u);
  EXPECT_FALSE(cf_mod_loader_type(" fabric"));
  EXPECT_FALSE(cf_mod_loader_type("Vanilla"));
  EXPECT_FALSE(cf_mod_loader_type(""));
}

// The mirror stores the API's objects as a database export: `_id` in place of `id` and dates as
// {"$date": text}. Undoing those two changes gives the objects as the API sends them.
nlohmann::json as_api_object(nlohmann::json value) {
  if (value.is_object()) {
    // Has to come before the general object branch, which would copy the wrapper as an ordinary
    // object. {"$date":"2024-01-01"} becomes the string "2024-01-01"; the size check keeps an
    // object that has other keys as well from collapsing to its date.
    if (value.size() == 1 && value.contains("$date")) return value["$date"];
    nlohmann::json out = nlohmann::json::object();
    // Goes down through the members, so `_id` is renamed at any depth and dates inside nested
    // files are unwrapped too.
    for (auto& [key, member] : value.items()) out[key == "_id" ? "id" : key] = as_api_object(member);
    return out;
  }
  // `value` is this call's own copy, so its elements can be replaced in place.
  if (value.is_array())
    for (auto& element : value) element = as_api_object(element);
  return value;
}

// An unset fixture folder or a file that cannot be opened gives nullopt, which makes the caller
// skip. Text that is not JSON makes nlohmann's parse throw instead, so a damaged export fails the
// test and does not pass for an absent one.
std::optional<nlohmann::json> real_export(const char* name) {
  const auto dir = test::real_fixtures_dir();
  if (dir.empty()) return std::nullopt;
  std::ifstream in(dir / "curseforge" / name);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  return as_api_object(nlohmann::json::parse(text.str()));
}

TEST(CurseForgeRecords, RealExportReads) {
  auto mods = real_export("mcim-export-mods.json");
  auto files = real_export("mcim-export-files.json");
  // Both exports are needed: if either is absent the whole test is skipped, including the half
  // that could have run.
  if (!mods || !files)
    GTEST_SKIP() << "real CurseForge export (../shared/fixtures/real/curseforge) is not here";

  // The export is a bare array, so it is wrapped in the envelope the reader requires. The double
  // braces around totalCount matter: with a single pair nlohmann would build an array of two
  // elements, not an object.
  nlohmann::json search = {{"data", *mods}, {"pagination", {{"totalCount", mods->size()}}}};
  // Dumped back to text so that the real objects go through the same reader as the handwritten
  // answers.
  auto read = json::from_text<CfSearchResponse>(search.dump());
  ASSERT_TRUE(read.ok()) << read.error();
  ASSERT_EQ(read->data.size(), mods->size());
  const CfMod& first = read->data.at(0);
  // These values belong to the first project of the export, so another export, or another order in
  // it, needs new ones.
  EXPECT_EQ(first.id, 594678u);
  EXPECT_EQ(first.class_id, 6u);
  EXPECT_FALSE(first.latest_files.empty());
  EXPECT_FALSE(first.latest_files_indexes.empty());
  ASSERT_TRUE(first.links);
  EXPECT_TRUE(first.links->website_url);

  nlohmann::json list = {{"data", *files}};
  auto file_list = parse_cf_file_list_response(list.dump());
  ASSERT_TRUE(file_list.ok()) << file_list.error();
  const CfFile& file = file_list->at(0);
  EXPECT_EQ(file.id, 3913840u);
  EXPECT_EQ(file.file_name, "hats-and-cosmetics-1.2.2-1.19.1.jar");
  // The sizes are asserted, not just expected, because the lines after them index into the
  // vectors.
  ASSERT_EQ(file.hashes.size(), 2u);
  EXPECT_EQ(file.hashes[0].algo, 1u);
  ASSERT_EQ(file.dependencies.size(), 1u);
  EXPECT_EQ(file.dependencies[0].relation_type, kRequiredDependency);
}

}  // namespace

}  // namespace records_test
