// The fetch of one pack file as its index lists it: the digest it is verified by, and the order in
// which a file with a bad address and an algorithm the launcher does not verify is refused.
#include <gtest/gtest.h>

#include <array>

#include "content/catalogue_file_fetch.h"

namespace catalogue_file_fetch_test {

using namespace quarn;
using namespace quarn::content;
using enum PackDigestAlgorithm;

constexpr std::array<std::string_view, 1> kHosts = {"cdn.example.org"};

TEST(PackFileFetch, TheDigestFollowsTheIndexAndAnUnverifiableOneIsRefusedAfterTheAddress) {
  const std::string good = "https://cdn.example.org/mods/a.jar";
  const struct {
    std::string url;
    PackDigestAlgorithm algorithm;
    std::string error;  // empty: built
    security::Hasher::Algorithm hasher = security::Hasher::Algorithm::Sha512;
  } cases[] = {
      {good, Sha512, "", security::Hasher::Algorithm::Sha512},
      {good, Sha1, "", security::Hasher::Algorithm::Sha1},
      {good, Unsupported, "Algoritmo de hash no soportado."},
      // The address is told first; for a verifiable file it is checked when the fetch runs.
      {"http://cdn.example.org/a.jar", Unsupported, "Solo se permite HTTPS: http://cdn.example.org/a.jar"},
      {"https://elsewhere.example/a.jar", Unsupported, "Origen remoto no autorizado: elsewhere.example"},
      {"https://elsewhere.example/a.jar", Sha1, "", security::Hasher::Algorithm::Sha1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto fetch = pack_file_fetch({c.url, "AB12", c.algorithm, "mods/a.jar"}, kHosts, 1234);
    if (!c.error.empty()) {
      ASSERT_FALSE(fetch.ok());
      EXPECT_EQ(fetch.error(), c.error);
      continue;
    }
    ASSERT_TRUE(fetch.ok()) << fetch.error();
    EXPECT_EQ(fetch->url, c.url);
    ASSERT_TRUE(fetch->digest);
    EXPECT_EQ(fetch->digest->algorithm, c.hasher);
    EXPECT_EQ(fetch->digest->hex, "AB12");
    EXPECT_EQ(fetch->max_bytes, 1234u);
    EXPECT_EQ(fetch->label, "mods/a.jar");
    EXPECT_EQ(fetch->texts, &kCatalogueFileTexts);
  }
}

}  // namespace catalogue_file_fetch_test
