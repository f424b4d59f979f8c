/*
 * Checks and writes hexadecimal text, with append_hex_byte as the one place that turns a byte into
 * digits.
 */
#include "base/hex.h"

namespace quarn {

bool is_hex_digest(std::string_view text, std::size_t length) {
  if (text.size() != length) return false;
  for (char c : text)
    if (!is_hex_digit(c)) return false;
  return true;
}

void append_hex_byte(std::string& out, unsigned char byte, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  // High half first: 0x4F gives index 4, then 15, so "4F" or "4f".
  out.push_back(digits[byte >> 4]);
  out.push_back(digits[byte & 0x0F]);
}

std::string to_hex(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char b : bytes) append_hex_byte(out, static_cast<unsigned char>(b));
  return out;
}

}  // namespace quarn
