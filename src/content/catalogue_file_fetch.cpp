/*
 * Turns a pack file's index entry into the description of a download with its size cap, expected
 * digest and messages; nothing is fetched here.
 */
#include "content/catalogue_file_fetch.h"

namespace quarn::content {

Result<security::Fetch> pack_file_fetch(const PackFileSource& file, security::HostList hosts,
                                        std::uint64_t max_bytes) {
  if (file.algorithm == PackDigestAlgorithm::Unsupported) {
    // This branch returns before a Fetch exists, so the address is checked here to let its error
    // come before the algorithm's.
    QUARN_CHECK(security::validate_remote_url(file.url, hosts));
    return fail("Algoritmo de hash no soportado.");
  }
  // Unsupported has already returned, so whatever is not Sha1 below is Sha512.
  return security::Fetch{.url = file.url,
                         .allowed_hosts = hosts,
                         .max_bytes = max_bytes,
                         .digest = security::ExpectedDigest{file.algorithm == PackDigestAlgorithm::Sha1
                                                                ? security::Hasher::Algorithm::Sha1
                                                                : security::Hasher::Algorithm::Sha512,
                                                            file.digest},
                         .time_bound = security::TimeBound::Stall,
                         .label = file.label,
                         .texts = &kCatalogueFileTexts};
}

}  // namespace quarn::content
