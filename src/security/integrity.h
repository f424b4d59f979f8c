#pragma once
// Checks that bytes held in memory are the bytes a catalogue announced.
#include <cstddef>
#include <string_view>

#include "base/ascii.h"
#include "base/hex.h"
#include "base/result.h"

namespace quarn::security {

// `algorithm` is exactly "sha1" or "sha512"; `expected` 40 or 128 hex digits of either case.
Result<void> verify_hash(std::string_view data, std::string_view expected, std::string_view algorithm);

// The first entry whose `algo` is 1 (SHA-1) decides; a list without one passes unchecked.
// Works with any range of records that have `value` (text) and `algo` (integer), such as CfHash.
template <class HashRange>
Result<void> verify_sha1_from_hashes(std::string_view data, const HashRange& hashes) {
  for (const auto& entry : hashes) {
    if (entry.algo == 1) return verify_hash(data, entry.value, "sha1");
  }
  return {};
}

}  // namespace quarn::security
