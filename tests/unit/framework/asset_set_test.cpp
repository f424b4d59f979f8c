/*
 * Checks that assets packed into a table come back unchanged, and which asset and security policy
 * a request path gets. TableFixture compresses the given files and builds the hashed index,
 * AssetSet looks keys up in that table, and serve_asset turns a path into a key and adds the
 * policy for pages. The table points into strings owned by the fixture, so the fixture must
 * outlive the set that reads from it.
 */
#include <gtest/gtest.h>

#include <memory>

#include "framework/app_context.h"
#include "framework/asset_set.h"

namespace asset_set_test {

using namespace quarn::framework;

namespace {

// An asset table built in memory the way the build step builds the embedded one.
struct TableFixture {
  // Own the bytes that the table entries point to. A copied fixture would still point into the
  // first one's strings.
  std::vector<std::string> keys, packed;
  std::vector<std::string> plain;
  std::vector<std::string> hashes;
  AssetTable table;

  explicit TableFixture(std::vector<std::pair<std::string, std::string>> files) {
    // Finished before any entry is made, because a growing vector may move its strings and leave
    // stored pointers dangling.
    for (auto& [k, v] : files) {
      keys.push_back(k);
      plain.push_back(v);
      packed.push_back(brotli_compress(v));
    }
    // The smallest power of two that is at least twice the key count, as six keys give 16. The
    // mask used for the slot works only with a power of two.
    std::size_t slots = 1;
    while (slots < keys.size() * 2) slots <<= 1;
    table.seed = find_perfect_seed(keys, slots);
    // -1 marks a slot that holds no entry.
    table.index.assign(slots, -1);
    for (std::size_t i = 0; i < keys.size(); ++i) {
      table.entries.push_back({keys[i], reinterpret_cast<const std::uint8_t*>(packed[i].data()),
                               packed[i].size(), plain[i].size()});
      // Written without a collision check: the seed was searched for these keys and this slot
      // count, so changing either calls for a new seed.
      table.index[asset_key_hash(keys[i], table.seed) & (slots - 1)] = static_cast<int>(i);
      if (mime_for_key(keys[i]) == "text/javascript") hashes.push_back(script_hash(plain[i]));
    }
    for (const auto& h : hashes) table.global_hashes.push_back(h);
    // The page has no hashes of its own, since its one script is loaded by address and has no
    // inline text.
    table.page_hashes.push_back({"/index.html", {}});
  }
};

const char* kPage =
    "<!doctype html><html lang=\"es\"><head><script type=\"module\" src=\"/assets/index.js\"></script>"
    "</head><body><div id=\"root\"></div></body></html>";

TEST(AssetSet, RoundTripsEveryEntryAndFallsBackToThePage) {
  // The font is given an explicit length of 7 because it contains a zero byte, at which a plain
  // literal would be cut to "wOF2".
  TableFixture f({{"/index.html", kPage},
                  {"/assets/index.js", "console.log('quarn')"},
                  {"/assets/index.css", "body{background:#141418}"},
                  {"/assets/font.woff2", std::string("wOF2\0\x01\x02", 7)},
                  {"/docs.html", "<p>docs</p>"},
                  {"/guide/index.html", "<p>guide</p>"}});
  AssetSet set(f.table);
  for (std::size_t i = 0; i < f.keys.size(); ++i) EXPECT_EQ(set.get(f.keys[i]), f.plain[i]) << f.keys[i];
  // A plain lookup has no fallback; the page is substituted in serve_asset, as "/library" shows
  // below.
  EXPECT_FALSE(set.get("/missing"));

  struct Case {
    std::string path, key;
    bool csp;
  } cases[] = {
      {"/", "/index.html", true},
      {"", "/index.html", true},
      {"/library", "/index.html", true},
      {"/assets/index.css", "/assets/index.css", false},
      {"/assets/index%2Ecss", "/assets/index.css", false},
      {"/docs", "/docs.html", true},
      {"/guide/", "/guide/index.html", true},
  };
  for (const auto& c : cases) {
    auto served = serve_asset(set, c.path, content_security_policy());
    ASSERT_TRUE(served) << c.path;
    EXPECT_EQ(served->key, c.key) << c.path;
    EXPECT_EQ(served->csp.has_value(), c.csp) << c.path;
  }
}

TEST(AssetSet, PolicyCarriesTheBundleHash) {
  TableFixture f({{"/index.html", kPage}, {"/assets/index.js", "console.log('quarn')"}});
  AssetSet set(f.table);
  auto served = serve_asset(set, "/", content_security_policy());
  ASSERT_TRUE(served && served->csp);
  std::string hash = script_hash("console.log('quarn')");
  // Two quotes, the 7 characters of "sha256-" and 44 of base64 make 53.
  EXPECT_EQ(hash.size(), 53u);
  EXPECT_EQ(*served->csp,
            "default-src 'self'; script-src 'self' " + hash +
                "; style-src 'self' 'unsafe-inline'; img-src 'self' data: https: blob:; connect-src 'self'; "
                "object-src 'none'; base-uri 'none'");
  EXPECT_EQ(served->mime, "text/html");
}

TEST(AssetSet, InlineScriptsOfAPageAreHashed) {
  // The script with a src adds no hash, and the other is hashed by the text between its tags
  // alone.
  auto hashes = inline_script_hashes("<script src=\"/a.js\"></script><script>alert(1)</script>");
  ASSERT_EQ(hashes.size(), 1u);
  EXPECT_EQ(hashes[0], script_hash("alert(1)"));
}

}  // namespace

}  // namespace asset_set_test
