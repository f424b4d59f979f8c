/*
 * Trims, splits and counts UTF-8 text without copying: the returned views point into the caller's
 * text, which must outlive them. The white-space loops advance by the length decode_utf8 reports,
 * so that must be at least 1.
 */
#include "base/text.h"

#include "base/utf8.h"

namespace quarn {

namespace {

bool is_continuation(unsigned char c) {
  return (c & 0xC0) == 0x80;
}

// Where the leading run of white space from `pos` ends.
std::size_t skip_white_space(std::string_view s, std::size_t pos) {
  while (pos < s.size()) {
    const Utf8Char c = decode_utf8(s, pos);
    if (!is_unicode_white_space(c.code_point)) break;
    pos += c.length;
  }
  return pos;
}

}  // namespace

bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view trim_unicode(std::string_view s) {
  const std::size_t begin = skip_white_space(s, 0);
  std::size_t end = begin;
  // A single forward pass moves end past each character that is not white space: for " a b " begin
  // is 1 and end goes to 2, then 4, which leaves "a b".
  for (std::size_t pos = begin; pos < s.size();) {
    const Utf8Char c = decode_utf8(s, pos);
    pos += c.length;
    if (!is_unicode_white_space(c.code_point)) end = pos;
  }
  return s.substr(begin, end - begin);
}

std::string_view first_token(std::string_view s) {
  const std::size_t begin = skip_white_space(s, 0);
  std::size_t end = begin;
  while (end < s.size()) {
    const Utf8Char c = decode_utf8(s, end);
    if (is_unicode_white_space(c.code_point)) break;
    end += c.length;
  }
  return s.substr(begin, end - begin);
}

std::size_t char_count(std::string_view s) {
  std::size_t n = 0;
  for (char c : s)
    if (!is_continuation(static_cast<unsigned char>(c))) ++n;
  return n;
}

std::string_view first_chars(std::string_view s, std::size_t max_chars) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (!is_continuation(static_cast<unsigned char>(s[i]))) {
      // The cut falls just before the first byte of the next character, so no character is split:
      // "añb" with a limit of 2 keeps three bytes, "añ".
      if (count == max_chars) return s.substr(0, i);
      ++count;
    }
  }
  return s;
}

}  // namespace quarn
