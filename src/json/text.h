#pragma once
// Helpers for text that comes from outside (arguments, records): trimming with the Unicode
// notion of white space, UTF-8 checks and character counts.
#include <cstddef>
#include <string>
#include <string_view>

namespace quarn::json {

// True for well-formed UTF-8 (no overlong forms, surrogates or values above U+10FFFF).
bool is_valid_utf8(std::string_view text);

// Removes leading and trailing characters with the Unicode White_Space property
// (tab to carriage return, space, U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029,
// U+202F, U+205F, U+3000). The text is expected to be valid UTF-8.
std::string_view trim_unicode(std::string_view text);

// Number of Unicode scalar values (characters) in valid UTF-8 text.
std::size_t char_count(std::string_view text);

// The first `max_chars` characters of valid UTF-8 text (all of it when shorter).
std::string_view first_chars(std::string_view text, std::size_t max_chars);

}  // namespace quarn::json
