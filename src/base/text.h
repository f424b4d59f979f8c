#pragma once
// Text from outside (arguments, records, response bodies) measured and cut with the Unicode
// notion of white space and characters.
#include <cstddef>
#include <string_view>

namespace quarn {

// The Unicode White_Space property: tab to carriage return, space, U+0085, U+00A0, U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
bool is_unicode_white_space(char32_t c);

// Without leading and trailing white space. Ill-formed bytes count as ordinary characters.
std::string_view trim_unicode(std::string_view text);

// The first run of characters other than white space, or empty. Ill-formed bytes count as
// ordinary characters.
std::string_view first_token(std::string_view text);

// Number of Unicode scalar values (characters) in valid UTF-8 text.
std::size_t char_count(std::string_view text);

// The first `max_chars` characters of valid UTF-8 text (all of it when shorter).
std::string_view first_chars(std::string_view text, std::size_t max_chars);

}  // namespace quarn
