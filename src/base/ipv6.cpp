/*
 * Parses an IPv6 literal into eight 16-bit pieces and writes them back in one fixed spelling, so
 * that equal addresses give equal strings.
 */
#include "base/ipv6.h"

#include <arpa/inet.h>

#include <array>

namespace quarn {

std::optional<std::string> canonical_ipv6(std::string_view literal) {
  std::array<unsigned char, 16> bytes{};
  if (inet_pton(AF_INET6, std::string(literal).c_str(), bytes.data()) != 1) return std::nullopt;
  std::array<unsigned, 8> pieces{};
  for (std::size_t i = 0; i < 8; ++i) pieces[i] = (unsigned{bytes[2 * i]} << 8) | bytes[2 * i + 1];
  // Starting at length 1 with a strict comparison leaves a lone zero piece written out and lets
  // the first of equal runs win; 8 means no run.
  std::size_t run_start = 8, run_length = 1;
  for (std::size_t i = 0; i < 8;) {
    std::size_t j = i;
    while (j < 8 && pieces[j] == 0) ++j;
    if (j - i > run_length) {
      run_start = i;
      run_length = j - i;
    }
    i = j == i ? i + 1 : j;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < 8; ++i) {
    if (i == run_start) {
      // After an earlier piece its own colon is already written, so one more completes the "::".
      out += i == 0 ? "::" : ":";
      i += run_length - 1;
      continue;
    }
    std::string piece;
    unsigned v = pieces[i];
    do {
      piece.insert(piece.begin(), kHex[v & 0xF]);
      v >>= 4;
    } while (v != 0);
    out += piece;
    if (i != 7) out += ':';
  }
  return out;
}

}  // namespace quarn
