#pragma once
// Splitting text from outside at Unicode white space, tolerating invalid UTF-8 (such bytes
// count as ordinary characters, as a replacing decoder would see them).
#include <string>
#include <string_view>

namespace quarn::downloader {

// Unicode White_Space: tab to carriage return, space, U+0085, U+00A0, U+1680, U+2000..U+200A,
// U+2028, U+2029, U+202F, U+205F, U+3000.
bool is_unicode_space(char32_t c);

// The first run of non-space characters, or empty.
std::string_view first_token(std::string_view text);

}  // namespace quarn::downloader
