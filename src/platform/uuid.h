#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace quarn::platform {

// A random version-4 UUID in canonical form: 36 characters, lower-case, hyphenated.
std::string new_uuid_v4();

// True for the canonical lower-case hyphenated text form of any UUID.
bool is_canonical_uuid(std::string_view text);

// The canonical form of a UUID written in any of the usual notations: 32 digits, hyphenated,
// in braces or after "urn:uuid:", digits of either case. Nothing for any other text.
std::optional<std::string> canonical_uuid(std::string_view text);

}  // namespace quarn::platform
