#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "framework/app_context.h"
#include "framework/asset_set.h"

namespace fs = std::filesystem;
using namespace quarn::framework;

TEST(EmbeddedAssets, HoldExactlyTheFrontEndBuild) {
  AssetSet set(embedded_asset_table());
  std::size_t files = 0;
  std::size_t scripts = 0;
  for (const auto& e : fs::recursive_directory_iterator(QUARN_UI_DIST)) {
    if (!e.is_regular_file()) continue;
    ++files;
    if (e.path().extension() == ".js") ++scripts;
    std::string key = "/" + fs::relative(e.path(), QUARN_UI_DIST).generic_string();
    std::ifstream in(e.path(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    auto bytes = set.get(key);
    ASSERT_TRUE(bytes) << key;
    EXPECT_EQ(*bytes, ss.str()) << key;
  }
  EXPECT_EQ(set.table().entries.size(), files);
  // Every script bundle (the page's and the chunks it loads when a view opens) is hashed into
  // the policy.
  ASSERT_GE(scripts, 1u);
  ASSERT_EQ(set.table().global_hashes.size(), scripts);
  auto served = serve_asset(set, "/library", content_security_policy());
  ASSERT_TRUE(served && served->csp);
  for (auto hash : set.table().global_hashes)
    EXPECT_NE(served->csp->find(std::string(hash)), std::string::npos) << hash;
  // The page's own inline scripts (the saved look put back before the first frame) are hashed
  // for that page alone.
  std::ifstream page(fs::path(QUARN_UI_DIST) / "index.html", std::ios::binary);
  std::string html((std::istreambuf_iterator<char>(page)), std::istreambuf_iterator<char>());
  std::size_t inline_scripts = 0;
  for (auto at = html.find("<script>"); at != std::string::npos; at = html.find("<script>", at + 1))
    ++inline_scripts;
  EXPECT_EQ(set.csp_hashes("/index.html").size(), scripts + inline_scripts);
}
