/*
 * Makes random version 4 UUIDs and brings UUIDs in other spellings to one lower-case hyphenated
 * form. canonical_uuid has uuid_digits strip the text to 32 hex digits and then sets the hyphens
 * anew, while is_canonical_uuid only tests for the final form. Neither of them looks at the
 * version or variant bits.
 */
#include "platform/uuid.h"

#include <sys/random.h>

#include <array>
#include <cstdint>
#include <random>

#include "base/ascii.h"
#include "base/hex.h"

namespace quarn::platform {

namespace {

// The 36-byte hyphenated form, hex digits of either case.
bool is_hyphenated(std::string_view s) {
  if (s.size() != 36) return false;
  for (std::size_t i = 0; i < 36; ++i) {
    const bool hyphen_place = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen_place ? s[i] != '-' : !is_hex_digit(s[i])) return false;
  }
  return true;
}

// The 32 hex digits of a UUID in any of the four accepted forms, or nothing.
std::optional<std::string> uuid_digits(std::string_view s) {
  std::string_view body;
  // The length alone picks the form: 32 bare digits, 36 with hyphens, 38 with braces around those,
  // and 45 with the 9 characters of `urn:uuid:` before them.
  switch (s.size()) {
    case 32:
      for (char c : s)
        if (!is_hex_digit(c)) return std::nullopt;
      return std::string(s);
    case 36:
      body = s;
      break;
    case 38:
      if (s.front() != '{' || s.back() != '}') return std::nullopt;
      body = s.substr(1, 36);
      break;
    case 45:
      if (!equal_ignoring_ascii_case(s.substr(0, 9), "urn:uuid:")) return std::nullopt;
      body = s.substr(9);
      break;
    default:
      return std::nullopt;
  }
  if (!is_hyphenated(body)) return std::nullopt;
  std::string digits;
  for (char c : body)
    if (c != '-') digits += c;
  return digits;
}

}  // namespace

std::string new_uuid_v4() {
  std::array<std::uint8_t, 16> b{};
  std::size_t got = 0;
  while (got < b.size()) {
    // getrandom may give fewer bytes than asked, so the loop goes on from `got`.
    ssize_t n = getrandom(b.data() + got, b.size() - got, 0);
    if (n <= 0) {  // no kernel entropy interface: fall back to the library's device
      std::random_device rd;
      for (auto& byte : b) byte = static_cast<std::uint8_t>(rd());
      break;
    }
    got += static_cast<std::size_t>(n);
  }
  // The high half of byte 6 becomes the version, so 0xab turns into 0x4b; the top two bits of byte
  // 8 become binary 10, the variant, so 0xff turns into 0xbf.
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0f) | 0x40);
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3f) | 0x80);
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    append_hex_byte(out, b[i]);
  }
  return out;
}

bool is_canonical_uuid(std::string_view t) {
  if (t.size() != 36) return false;
  for (std::size_t i = 0; i < t.size(); ++i) {
    char c = t[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  return true;
}

std::optional<std::string> canonical_uuid(std::string_view text) {
  auto digits = uuid_digits(text);
  if (!digits) return std::nullopt;
  std::string canonical;
  canonical.reserve(36);
  for (std::size_t i = 0; i < 32; ++i) {
    // These count digits, not characters: hyphens put before digits 8, 12, 16 and 20 land at
    // places 8, 13, 18 and 23 of the result.
    if (i == 8 || i == 12 || i == 16 || i == 20) canonical += '-';
    canonical += ascii_lower((*digits)[i]);
  }
  return canonical;
}

}  // namespace quarn::platform
