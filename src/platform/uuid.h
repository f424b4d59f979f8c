#pragma once
#include <string>
#include <string_view>

namespace quarn::platform {

// A random version-4 UUID in canonical form: 36 characters, lower-case, hyphenated.
std::string new_uuid_v4();

// True for the canonical lower-case hyphenated text form of any UUID.
bool is_canonical_uuid(std::string_view text);

}  // namespace quarn::platform
