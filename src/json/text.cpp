/*
 * Checks, trims, counts and cuts UTF-8 text without copying it; the trimming and prefix functions
 * return views into the caller's buffer. is_valid_utf8 is the strict check for arbitrary bytes,
 * while the others rely on its rules and take each byte that is not a continuation byte as the
 * start of one character.
 */
#include "json/text.h"

#include <cstdint>

namespace quarn::json {

namespace {

bool is_white_space(std::uint32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
         cp == 0x3000;
}

bool is_continuation(unsigned char c) {
  return (c & 0xC0) == 0x80;
}

// Decodes the character at `i` of valid UTF-8; returns its length.
std::size_t decode(std::string_view s, std::size_t i, std::uint32_t& cp) {
  auto c = static_cast<unsigned char>(s[i]);
  std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
  // Shortens a sequence cut off by the end of the view, so the loop below reads no byte past it.
  // `i` itself must be inside the view.
  if (i + n > s.size()) n = s.size() - i;
  cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
  for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return n;
}

}  // namespace

bool is_valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t n;
    std::uint32_t cp, min;
    if (c >= 0xC2 && c <= 0xDF)
      n = 2, min = 0x80, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF)
      n = 3, min = 0x800, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4)
      n = 4, min = 0x10000, cp = c & 0x07;
    else
      return false;
    if (i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k) {
      auto b = static_cast<unsigned char>(s[i + k]);
      if (!is_continuation(b)) return false;
      cp = (cp << 6) | (b & 0x3F);
    }
    // The lead byte alone does not rule these out: E0 80 80 has a valid shape but decodes to 0,
    // below the 0x800 that three bytes must reach.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n;
  }
  return true;
}

std::string_view trim_unicode(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    std::uint32_t cp;
    std::size_t n = decode(s, begin, cp);
    if (!is_white_space(cp)) break;
    begin += n;
  }
  std::size_t end = s.size();
  while (end > begin) {
    // Walks back from the last byte to the lead byte: for E3 80 80 (U+3000) it moves two bytes
    // back.
    std::size_t start = end - 1;
    while (start > begin && is_continuation(static_cast<unsigned char>(s[start]))) --start;
    std::uint32_t cp;
    decode(s, start, cp);
    if (!is_white_space(cp)) break;
    end = start;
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
      // Cuts at the lead byte of the first character too many, so the last one kept has all its
      // bytes.
      if (count == max_chars) return s.substr(0, i);
      ++count;
    }
  }
  return s;
}

}  // namespace quarn::json
