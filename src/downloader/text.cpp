/*
 * Finds the first word of a text by decoding it one code point at a time. first_token skips
 * leading spaces, then runs to the next space, advancing by each decoded length. The result is a
 * view into the caller's text and must not outlive it.
 */
#include "downloader/text.h"

namespace quarn::downloader {

namespace {

// Decodes the code point at `pos`; `len` receives its length. Invalid sequences decode as
// U+FFFD over one byte, like a replacing decoder.
char32_t decode_at(std::string_view s, std::size_t pos, std::size_t& len) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char b0 = byte(pos);
  len = 1;
  if (b0 < 0x80) return b0;
  std::size_t need = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    need = 1, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    need = 2, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    need = 3, cp = b0 & 0x07, min = 0x10000;
  } else {
    return 0xFFFD;
  }
  // The last byte needed sits at pos + need: a three-byte sequence at 0 in a text of size 2 is cut
  // short.
  if (pos + need >= s.size()) return 0xFFFD;
  for (std::size_t i = 1; i <= need; ++i) {
    unsigned char b = byte(pos + i);
    if ((b & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (b & 0x3F);
  }
  // The minimum refuses overlong forms: C0 A0 would decode to 0x20, a space, but is below 0x80 and
  // so never splits the text.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
  len = need + 1;
  return cp;
}

}  // namespace

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view first_token(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t len = 0;
    if (!is_unicode_space(decode_at(text, begin, len))) break;
    begin += len;
  }
  std::size_t end = begin;
  while (end < text.size()) {
    std::size_t len = 0;
    if (is_unicode_space(decode_at(text, end, len))) break;
    end += len;
  }
  return text.substr(begin, end - begin);
}

}  // namespace quarn::downloader
