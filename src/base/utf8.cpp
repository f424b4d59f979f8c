/*
 * Decodes, checks, writes and repairs UTF-8 one character at a time. decode_utf8 alone judges what
 * is well-formed; the validator and the lossy copy step through the text by the length it answers,
 * which is at least 1, so their loops end. No state is kept between calls. The first byte is read
 * without a bounds check, so callers keep the position below the size.
 */
#include "base/utf8.h"

namespace quarn {

Utf8Char decode_utf8(std::string_view s, std::size_t pos) {
  const auto lead = static_cast<unsigned char>(s[pos]);
  if (lead < 0x80) return {lead, 1, true};
  std::size_t length;
  char32_t cp;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, cp = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    // E0 would be overlong below A0; ED would be a surrogate from A0 on.
    length = 3, cp = lead & 0x0Fu;
    lo = lead == 0xE0 ? 0xA0 : 0x80, hi = lead == 0xED ? 0x9F : 0xBF;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    // F0 would be overlong below 90; F4 goes past U+10FFFF from 90 on.
    length = 4, cp = lead & 0x07u;
    lo = lead == 0xF0 ? 0x90 : 0x80, hi = lead == 0xF4 ? 0x8F : 0xBF;
  } else {
    // 80 to C1 and F5 to FF start no character, so one byte is taken and reading resumes at the
    // next.
    return {kReplacementCharacter, 1, false};
  }
  for (std::size_t k = 1; k < length; ++k) {
    if (pos + k >= s.size()) return {kReplacementCharacter, k, false};
    const auto b = static_cast<unsigned char>(s[pos + k]);
    const bool fits = k == 1 ? (b >= lo && b <= hi) : (b >= 0x80 && b <= 0xBF);
    // The byte that does not fit is left out of the length and read again as a possible lead: E2
    // 82 41 gives one U+FFFD for two bytes, then "A".
    if (!fits) return {kReplacementCharacter, k, false};
    // Each further byte adds six bits: E2 82 AC goes from 2 to 0x82 to 0x20AC.
    cp = (cp << 6) | (b & 0x3Fu);
  }
  return {cp, length, true};
}

bool is_valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const Utf8Char c = decode_utf8(s, i);
    if (!c.valid) return false;
    i += c.length;
  }
  return true;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::size_t append_lossy_char(std::string& out, std::string_view text, std::size_t pos) {
  const Utf8Char c = decode_utf8(text, pos);
  if (c.valid)
    out.append(text.substr(pos, c.length));
  else
    append_utf8(out, kReplacementCharacter);
  return c.length;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  // Only a first guess: a single bad byte grows to the three bytes of U+FFFD.
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) i += append_lossy_char(out, bytes, i);
  return out;
}

}  // namespace quarn
