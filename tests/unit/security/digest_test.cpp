/*
 * Checks the digest helpers against known vectors, a Hasher fed in pieces against the one-shot
 * result, and base64 in both directions.
 */
#include <gtest/gtest.h>

#include <vector>

#include "security/digest.h"

namespace digest_test {

using namespace quarn::security;

TEST(Digest, KnownVectorsAndStreaming) {
  EXPECT_EQ(sha1_hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha512_hex("abc").substr(0, 16), "ddaf35a193617aba");
  Hasher h(Hasher::Algorithm::Sha1);
  h.update("a");
  h.update("bc");
  EXPECT_EQ(h.hex_digest(), sha1_hex("abc"));
}

TEST(Base64, RoundTripsAndRefusesGarbage) {
  // The explicit length 3 keeps the leading NUL, which would otherwise end the string at once.
  for (const std::string& s :
       std::vector<std::string>{"", "f", "fo", "foo", "foob", std::string("\0\xff\x10", 3)}) {
    auto enc = base64_encode(s);
    EXPECT_EQ(base64_decode(enc), s) << enc;
  }
  EXPECT_EQ(base64_encode("foob"), "Zm9vYg==");
  // Five characters leave a final group of one, too few bits for a byte.
  EXPECT_FALSE(base64_decode("Zm9vY"));
  EXPECT_FALSE(base64_decode("Zm9v!g=="));
}

}  // namespace digest_test
