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

}  // namespace quarn::security
