/*
 * Converts between 32-bit integers and their variable-length form, working on the unsigned bit
 * pattern in both directions so that negative values survive the round trip.
 */
#include "servers/varint.h"

namespace quarn::servers {

std::string encode_varint(std::int32_t value) {
  std::string out;
  out.reserve(kMaxVarIntBytes);
  // Unsigned, so the shift brings in zeros and the loop ends for negative values too. 300 becomes
  // AC 02.
  auto pattern = static_cast<std::uint32_t>(value);
  while (true) {
    const auto low = static_cast<std::uint8_t>(pattern & 0x7F);
    pattern >>= 7;
    out.push_back(static_cast<char>(pattern != 0 ? (low | 0x80) : low));
    if (pattern == 0) return out;
  }
}

Result<std::optional<DecodedVarInt>> decode_varint(std::string_view bytes, std::size_t offset) {
  const std::string_view rest = offset < bytes.size() ? bytes.substr(offset) : std::string_view();
  std::uint32_t pattern = 0;
  for (std::size_t i = 0; i < kMaxVarIntBytes; ++i) {
    // Running out of bytes is no error: the empty optional lets the caller read more and retry.
    if (i >= rest.size()) return std::optional<DecodedVarInt>();
    const auto byte = static_cast<std::uint8_t>(rest[i]);
    // Of the fifth group only the low four bits fit in 32 bits; the rest falls off.
    pattern |= static_cast<std::uint32_t>(byte & 0x7F) << (7 * i);
    if ((byte & 0x80) == 0)
      return std::optional<DecodedVarInt>(DecodedVarInt{static_cast<std::int32_t>(pattern), i + 1});
  }
  return fail("VarInt inválido");
}

}  // namespace quarn::servers
