/*
 * Runs verify_hash over a table of data, expected digest and algorithm name, and compares each
 * outcome with success or one exact error text. The rows also fix the order of the checks: the
 * algorithm name first, then the form of the expected digest, then the comparison, so "not hex"
 * under "SHA512" is answered as an unsupported algorithm.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "security/digest.h"
#include "security/integrity.h"

namespace integrity_test {

using namespace quarn::security;

namespace {

const std::string kData = "quarn";
// Objects at namespace scope are initialised from top to bottom, so kData must stay above the
// digests made from it.
const std::string kSha1 = sha1_hex(kData);
const std::string kSha512 = sha512_hex(kData);

// The cast to unsigned char matters: toupper is undefined for negative values other than EOF, and
// char may be signed.
std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

struct HashCase {
  std::string data, expected, algorithm;
  const char* answer;  // null: success
};

}  // namespace

TEST(VerifyHash, Table) {
  // Forty valid hex digits of other data: it passes the form check and fails only in the
  // comparison.
  const std::string other_sha1 = sha1_hex("other");
  const HashCase cases[] = {
      {kData, kSha1, "sha1", nullptr},
      {kData, upper(kSha1), "sha1", nullptr},
      {kData, kSha512, "sha512", nullptr},
      {kData, upper(kSha512), "sha512", nullptr},
      {"", sha1_hex(""), "sha1", nullptr},
      {"", other_sha1, "sha1", "Verificación de integridad SHA-1 fallida."},
      {kData, other_sha1, "sha1", "Verificación de integridad SHA-1 fallida."},
      {kData, sha512_hex("other"), "sha512", "Verificación de integridad SHA-512 fallida."},
      {kData, " " + kSha1.substr(1), "sha1", "Hash SHA-1 esperado inválido."},
      {kData, kSha1.substr(1) + " ", "sha1", "Hash SHA-1 esperado inválido."},
      {kData, kSha1 + "0", "sha1", "Hash SHA-1 esperado inválido."},
      {kData, kSha1.substr(1), "sha1", "Hash SHA-1 esperado inválido."},
      {kData, "g" + kSha1.substr(1), "sha1", "Hash SHA-1 esperado inválido."},
      {kData, "", "sha1", "Hash SHA-1 esperado inválido."},
      {kData, " " + kSha512.substr(1), "sha512", "Hash SHA-512 esperado inválido."},
      {kData, kSha512 + "0", "sha512", "Hash SHA-512 esperado inválido."},
      {kData, kSha1, "sha512", "Hash SHA-512 esperado inválido."},
      {kData, kSha1, "SHA1", "Algoritmo de hash no soportado."},
      {kData, kSha1, "sha-1", "Algoritmo de hash no soportado."},
      {kData, sha256_hex(kData), "sha256", "Algoritmo de hash no soportado."},
      {kData, "not hex", "SHA512", "Algoritmo de hash no soportado."},
      {kData, kSha1, " sha1", "Algoritmo de hash no soportado."},
  };
  for (const auto& c : cases) {
    auto r = verify_hash(c.data, c.expected, c.algorithm);
    if (!c.answer) {
      // The text after << is evaluated only when the check fails, so error() is not called on a
      // success.
      EXPECT_TRUE(r.ok()) << c.algorithm << " " << c.expected << " → " << r.error();
    } else {
      ASSERT_FALSE(r.ok()) << c.algorithm << " " << c.expected;
      EXPECT_EQ(r.error(), c.answer) << c.algorithm << " " << c.expected;
    }
  }
}

}  // namespace integrity_test
