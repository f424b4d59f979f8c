#pragma once
// Hexadecimal digits: reading them, checking digests, writing bytes.
#include <cstddef>
#include <string>
#include <string_view>

namespace quarn {

// 0..15 for a hexadecimal digit of either case, else -1.
constexpr int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr bool is_hex_digit(char c) {
  return hex_digit_value(c) >= 0;
}

// Exactly `length` hexadecimal digits of either case, nothing trimmed.
bool is_hex_digest(std::string_view text, std::size_t length);

// Appends the two digits of `byte`, lower-case unless `upper`.
void append_hex_byte(std::string& out, unsigned char byte, bool upper = false);

// Every byte as two lower-case digits.
std::string to_hex(std::string_view bytes);

}  // namespace quarn
