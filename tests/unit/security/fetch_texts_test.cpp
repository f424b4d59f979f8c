// How a fetch words its faults: the caller's text per kind, its placeholders filled once, and the
// catch-all text for the kinds the caller left unworded.
#include <gtest/gtest.h>

#include <string>

#include "security/fetch.h"

namespace fetch_texts_test {

using namespace quarn::security;
using Kind = BodyFault::Kind;

namespace {

constexpr FetchTexts kTexts{
    .send = "Sin red para {label}: {cause}",
    .status = "HTTP {cause} en {label}",
    .digest = "Verificación de integridad {algorithm} fallida.",
    .commit = "{label}{label}",
    .other = "Otro fallo: {cause}",
};

struct TextCase {
  Kind kind;
  std::string label, cause;
  std::optional<Hasher::Algorithm> algorithm;
  std::string expected;
};

}  // namespace

TEST(FetchFaultText, FillsTheCallersWordsOnce) {
  const TextCase cases[] = {
      {Kind::Send, "lib.jar", "timed out", std::nullopt, "Sin red para lib.jar: timed out"},
      {Kind::Status, "a.jar", "404 Not Found", std::nullopt, "HTTP 404 Not Found en a.jar"},
      {Kind::Digest, "a.jar", "", Hasher::Algorithm::Sha1, "Verificación de integridad SHA-1 fallida."},
      {Kind::Digest, "a.jar", "", Hasher::Algorithm::Sha256, "Verificación de integridad SHA-256 fallida."},
      {Kind::Digest, "a.jar", "", Hasher::Algorithm::Sha512, "Verificación de integridad SHA-512 fallida."},
      {Kind::Commit, "x", "", std::nullopt, "xx"},
      // Unworded kinds take the catch-all text.
      {Kind::Read, "a.jar", "reset", std::nullopt, "Otro fallo: reset"},
      {Kind::Write, "a.jar", "No space left on device", std::nullopt, "Otro fallo: No space left on device"},
      // What is put in is not read again: a remote file name cannot bring in the cause.
      {Kind::Send, "{cause}{label}", "refused", std::nullopt, "Sin red para {cause}{label}: refused"},
      {Kind::Status, "b.jar", "{label}", std::nullopt, "HTTP {label} en b.jar"},
  };
  for (const auto& c : cases) {
    Fetch fetch{.label = c.label, .texts = &kTexts};
    if (c.algorithm) fetch.digest = ExpectedDigest{*c.algorithm, ""};
    EXPECT_EQ(fetch_fault_text(fetch, c.kind, c.cause), c.expected) << c.label << " " << c.cause;
  }
}

}  // namespace fetch_texts_test
