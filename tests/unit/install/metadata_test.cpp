/*
 * Checks how downloaded JSON and checksum texts become install data, and how a version is then
 * picked from that data. The parse_ calls take a text plus the URL it came from, and the error
 * texts checked here quote that URL. A parse result is tested with ok() before its value is read,
 * because a failed one carries an error instead. Manifest tests parse first and then look up by
 * id, while loader tests build JSON elements by hand and check the chosen version or the reason
 * none was chosen. Two tests read stored real documents and skip themselves when those are absent.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "install/loaders.h"
#include "install/metadata.h"
#include "platform/atomic_file.h"
#include "support/temp_dir.h"

namespace metadata_test {

using namespace quarn::install;
using nlohmann::json;

namespace {
constexpr std::string_view kUrl = "https://piston-meta.mojang.com/mc/game/version_manifest_v2.json";

// Builds one manifest element as text. `extra` goes in just before the closing brace, so it has to
// bring its own leading comma, as in `,"time":"x"`. The id is pasted in twice without escaping, so
// a quote or backslash in it would break the JSON.
std::string entry(const std::string& id, const std::string& extra = "") {
  return R"({"id":")" + id + R"(","type":"release","url":"https://piston-meta.mojang.com/v1/)" + id +
         R"(.json","sha1":"0123456789abcdef0123456789abcdef01234567","releaseTime":"2023-06-12T13:25:51+00:00")" +
         extra + "}";
}

// The text of a real fixture beside the checkout; the test is skipped when the fixtures are not there.
#define REAL_FIXTURE_OR_SKIP(body, rel)                                                   \
  const auto fixture_path = quarn::test::real_fixtures_dir() / (rel);                     \
  if (quarn::test::real_fixtures_dir().empty() || !std::filesystem::exists(fixture_path)) \
    GTEST_SKIP() << "real fixture " << (rel) << " is not available";                      \
  auto body = quarn::platform::read_file(fixture_path);                                   \
  ASSERT_TRUE(body)
}  // namespace

// Members the parser has no use for, `latest` at the top and `time` inside an entry, must not make
// it fail. The space and newline after the last brace are accepted too, while other text in that
// place is refused in a later test.
TEST(VersionManifest, ReadsEntriesAndIgnoresOtherMembers) {
  auto manifest = parse_manifest(R"({"latest":{"release":"1.20.1"},"versions":[)" +
                                     entry("1.20.1", R"(,"time":"x")") + "," + entry("1.20.1-rc1") + "]} \n",
                                 kUrl);
  ASSERT_TRUE(manifest.ok()) << manifest.error();
  ASSERT_EQ(manifest->versions.size(), 2u);
  EXPECT_EQ(manifest->versions[1].id, "1.20.1-rc1");
  EXPECT_EQ(manifest->versions[0].release_time, "2023-06-12T13:25:51+00:00");

  // An empty list is a valid manifest; it is the lookup that then reports that nothing was found.
  auto empty = parse_manifest(R"({"versions":[]})", kUrl);
  ASSERT_TRUE(empty.ok());
  EXPECT_FALSE(find_manifest_version(*empty, "1.20.1"));
}

TEST(VersionManifest, ReadsThePublishedManifest) {
  // The macro declares `body` and `fixture_path` in this scope and may return from the test, so it
  // can stand only once per scope and has to come before any use of `body`.
  REAL_FIXTURE_OR_SKIP(body, "mojang/version_manifest_v2.json");
  auto manifest = parse_manifest(*body, kUrl);
  ASSERT_TRUE(manifest.ok()) << manifest.error();
  // The count and the ids below belong to this stored copy; replacing the fixture means updating
  // them together.
  ASSERT_EQ(manifest->versions.size(), 726u);
  // Service order is kept: a snapshot first, then the newest release.
  EXPECT_EQ(manifest->versions.front().id, "23w51b");
  // The list opens with a snapshot, so the newest release has to be searched for by type.
  auto release = std::find_if(manifest->versions.begin(), manifest->versions.end(),
                              [](const ManifestVersion& v) { return v.type == "release"; });
  // Stops the test before the end iterator would be dereferenced.
  ASSERT_NE(release, manifest->versions.end());
  EXPECT_EQ(release->id, "1.20.4");
  auto entry = find_manifest_version(*manifest, "1.20.1");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->type, "release");
  EXPECT_EQ(entry->sha1.size(), 40u);
  // rfind with position 0 can match only at the very start, so 0 means "has this prefix" and npos
  // means it does not. The same idiom checks error prefixes further down.
  EXPECT_EQ(entry->url.rfind("https://piston-meta.mojang.com/", 0), 0u) << entry->url;
}

TEST(AssetIndex, ReadsThePublishedIndexOfAnOldVersion) {
  REAL_FIXTURE_OR_SKIP(body, "mojang/assets-index-1.7.10.json");
  auto index = read_asset_index_text(*body);
  ASSERT_TRUE(index.ok()) << index.error();
  // Both layout flags must be off for this index; either one being set fails the check.
  EXPECT_FALSE(index->virtual_copy || index->map_to_resources);
  ASSERT_TRUE(index->objects);
  EXPECT_EQ(index->objects->size(), 686u);
  // An object and its hash can each be absent, so both are tested before the length is read. The
  // name is printed to show which of the 686 entries failed.
  for (const auto& [name, object] : *index->objects) {
    ASSERT_TRUE(object && object->hash) << name;
    EXPECT_EQ(object->hash->size(), 40u) << name;
  }
}

// One bad element spoils the whole document: in the second case a complete 1.20.1 entry follows
// one without `sha1`, and the result is still an error, not a list of one.
TEST(VersionManifest, RefusesMalformedDocumentsAsAWhole) {
  const std::pair<std::string, std::string> cases[] = {
      {"{}", "missing field `versions`"},
      {R"({"versions":[{"id":"1.0","type":"release","url":"u","releaseTime":"t"},)" + entry("1.20.1") + "]}",
       "missing field `sha1`"},
      {R"({"versions":[{"id":1,"type":"release","url":"u","sha1":"s","releaseTime":"t"}]})", "invalid type"},
      {R"({"versions":[{"id":"a","id":"b","type":"release","url":"u","sha1":"s","releaseTime":"t"}]})",
       "duplicate field `id`"},
      {R"({"versions":[]} x)", "trailing"},
      {R"([])", ""},
  };
  // Each error must start with the fixed prefix and the URL, and contain the cause somewhere after
  // it. An empty cause is found in any string, so for `[]` only the prefix is really checked.
  for (const auto& [body, cause] : cases) {
    auto r = parse_manifest(body, kUrl);
    ASSERT_FALSE(r.ok()) << body;
    EXPECT_EQ(r.error().rfind("JSON remoto inválido (" + std::string(kUrl) + "): ", 0), 0u) << r.error();
    EXPECT_NE(r.error().find(cause), std::string::npos) << r.error();
  }
}

// Two entries share an id and differ only in their url, which shows which one the lookup returned.
TEST(VersionManifest, LookupIsExactAndTakesTheFirst) {
  VersionManifest m;
  m.versions.push_back({"1.20.1", "release", "first", "s", "t"});
  m.versions.push_back({"1.20.1", "release", "second", "s", "t"});
  EXPECT_EQ(find_manifest_version(m, "1.20.1")->url, "first");
  // The id is compared as given: a trailing space is not trimmed away.
  EXPECT_FALSE(find_manifest_version(m, "1.20.1 "));
  EXPECT_FALSE(find_manifest_version(m, "1.20.1-RC1"));
  // With the lower-case spelling now listed, the repeated lookup shows that letter case matters;
  // before this line the miss could simply have meant an absent entry.
  m.versions.push_back({"1.20.1-rc1", "snapshot", "u", "s", "t"});
  EXPECT_FALSE(find_manifest_version(m, "1.20.1-RC1"));
}

TEST(JsonShapes, ArrayAndValue) {
  // Only the outer shape is checked. An object, a number and null all count as elements, so
  // whoever reads the list must check each one.
  auto list =
      parse_json_array(R"([{"loader":{"version":"0.16.10"}}, 5, null])", "https://meta.fabricmc.net/x");
  ASSERT_TRUE(list.ok());
  EXPECT_EQ(list->size(), 3u);
  auto not_list = parse_json_array(R"({"a":1})", "https://meta.fabricmc.net/x");
  ASSERT_FALSE(not_list.ok());
  EXPECT_EQ(not_list.error().rfind("JSON remoto inválido (https://meta.fabricmc.net/x): ", 0), 0u);
  // A bare number with spaces around it is a complete JSON value, but a second value after the
  // first is refused.
  EXPECT_TRUE(parse_json_value(" 5 ", "u").ok());
  EXPECT_FALSE(parse_json_value("{} {}", "u").ok());
}

// The first token of the body is the checksum: leading whitespace is skipped, the token ends at
// the next whitespace, and it must be exactly 40 hex digits.
TEST(MavenSha1, Table) {
  const std::string hash = "da39a3ee5e6b4b0d3255bfef95601890afd80709";
  const std::string upper = "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709";
  struct Case {
    std::string body;
    bool ok;
  };
  // The refused rows miss the rule by one step each: substr(1) leaves 39 digits, the added "0"
  // makes 41, and the last two are 40 bytes long but end in something that is not a hex digit.
  const Case cases[] = {
      {hash, true},
      {hash + "\n", true},
      {hash + "  guava-31.1-jre.jar\n", true},
      {"\t \r\n" + hash, true},
      {upper, true},
      {hash + "\u2003file.jar", true},  // any Unicode space ends the token
      {"\u00a0" + hash, true},
      {"", false},
      {"   \n", false},
      {hash.substr(1), false},
      {hash + "0", false},
      {hash.substr(1) + "g", false},
      {hash.substr(1) + "\xff", false},
  };
  for (const auto& c : cases) {
    auto r = parse_maven_sha1(c.body, "https://maven.fabricmc.net/a.jar");
    if (c.ok) {
      ASSERT_TRUE(r.ok()) << c.body;
      // Compared with the lower-case form for the upper-case row as well, so the parser has to
      // lower the digits.
      EXPECT_EQ(*r, hash);
    } else {
      ASSERT_FALSE(r.ok()) << c.body;
      EXPECT_EQ(r.error(), "Checksum SHA-1 Maven inválido para https://maven.fabricmc.net/a.jar");
    }
  }
}

// Normalising trims the text and turns a blank or the exact word `recommended` into "no request".
// With another capital letter the word is kept as an ordinary version text.
TEST(LoaderVersion, NormalisationAndChoice) {
  EXPECT_EQ(normalize_loader_version(std::nullopt), std::nullopt);
  EXPECT_EQ(normalize_loader_version(""), std::nullopt);
  // U+3000 is the ideographic space, so trimming has to know Unicode spaces and not just ASCII
  // ones.
  EXPECT_EQ(normalize_loader_version(" \t\u3000"), std::nullopt);
  EXPECT_EQ(normalize_loader_version("recommended"), std::nullopt);
  EXPECT_EQ(normalize_loader_version(" recommended "), std::nullopt);
  EXPECT_EQ(normalize_loader_version("Recommended"), "Recommended");
  EXPECT_EQ(normalize_loader_version("  0.16.10 "), "0.16.10");

  // The last argument, true here, makes the choice take the `stable` flag into account.
  auto fabric = [](std::vector<json> list, std::optional<std::string> req) {
    return choose_loader_version(list, req, true);
  };
  // Builds one list element shaped like {"loader":{"version":"0.16.8","stable":true}}. Without the
  // second argument the `stable` member is left out altogether, which is a different case from
  // false.
  auto v = [](const char* version, std::optional<bool> stable = std::nullopt) {
    json loader = {{"version", version}};
    if (stable) loader["stable"] = *stable;
    return json{{"loader", loader}};
  };
  // With no stable element the first one is taken.
  auto none_stable = fabric({v("0.17.0", false), v("0.16.0", false)}, std::nullopt);
  EXPECT_EQ(none_stable.version, "0.17.0");
  // 0.17.0 is flagged false and 0.16.9 has no flag, so both are passed over; 0.16.8 is the first
  // flagged true and wins before 0.16.7 is reached.
  auto third = fabric({v("0.17.0", false), v("0.16.9"), v("0.16.8", true), v("0.16.7", true)}, std::nullopt);
  EXPECT_EQ(third.version, "0.16.8");
  EXPECT_EQ(fabric({}, std::nullopt).pick, LoaderPick::EmptyList);
  EXPECT_EQ(fabric({v("0.16.8", true)}, "0.16.7").pick, LoaderPick::NotListed);
  // An element without `loader` is passed over by the lookup, and refused when picked.
  EXPECT_EQ(fabric({json{{"intermediary", 1}}, v("0.16.7")}, "0.16.7").version, "0.16.7");
  // Nothing is flagged stable, so the first element is picked. It has no version, and the choice
  // ends there without moving on to 0.16.7.
  EXPECT_EQ(fabric({json{{"intermediary", 1}}, v("0.16.7")}, std::nullopt).pick, LoaderPick::NoVersionText);
  // The number 16 is not converted to text, even though the element is flagged stable.
  EXPECT_EQ(fabric({json{{"loader", {{"version", 16}, {"stable", true}}}}}, std::nullopt).pick,
            LoaderPick::NoVersionText);
  // Quilt reads no stability flag: the first element wins.
  auto quilt = choose_loader_version({v("0.26.0-beta.1", false), v("0.30.0", true)}, std::nullopt, false);
  EXPECT_EQ(quilt.version, "0.26.0-beta.1");
}

}  // namespace metadata_test
