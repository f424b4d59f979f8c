#pragma once
// The protocol's variable-length integers: a signed 32-bit value in 1 to 5 bytes, seven bits a
// byte, least significant group first, bit 7 set on every byte but the last.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace quarn::servers {

inline constexpr std::size_t kMaxVarIntBytes = 5;

// The value's unsigned 32-bit pattern, so every negative value takes five bytes.
std::string encode_varint(std::int32_t value);

struct DecodedVarInt {
  std::int32_t value = 0;
  std::size_t length = 0;  // bytes used
};

// The VarInt at `offset`: its value and length, nothing when the bytes end before its last
// byte, or "VarInt inválido" when five bytes in a row carry bit 7.
Result<std::optional<DecodedVarInt>> decode_varint(std::string_view bytes, std::size_t offset);

}  // namespace quarn::servers
