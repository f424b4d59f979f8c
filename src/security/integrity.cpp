/*
 * Hashes a block of bytes with SHA-1 or SHA-512 and compares the result with an expected hex
 * digest.
 */
#include "security/integrity.h"

#include "security/digest.h"

namespace quarn::security {

Result<void> verify_hash(std::string_view data, std::string_view expected, std::string_view algorithm) {
  const bool sha1 = algorithm == "sha1";
  if (!sha1 && algorithm != "sha512") return fail("Algoritmo de hash no soportado.");
  // Checked before hashing, so a malformed digest gets its own message and is not reported as a
  // mismatch.
  if (!is_hex_digest(expected, sha1 ? 40 : 128))
    return fail(sha1 ? "Hash SHA-1 esperado inválido." : "Hash SHA-512 esperado inválido.");
  const std::string actual = sha1 ? sha1_hex(data) : sha512_hex(data);
  if (!equal_ignoring_ascii_case(actual, expected))
    return fail(sha1 ? "Verificación de integridad SHA-1 fallida."
                     : "Verificación de integridad SHA-512 fallida.");
  return {};
}

}  // namespace quarn::security
