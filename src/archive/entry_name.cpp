#include "archive/entry_name.h"

#include <zlib.h>

#include <array>

#include "base/utf8.h"

namespace quarn::archive {

namespace {

// Code page 437 from 0x80 to 0xFF.
constexpr std::array<char16_t, 128> kCp437High = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 0x80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 0x88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 0x90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 0x98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 0xA0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // 0xA8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 0xB0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // 0xB8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 0xC0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // 0xC8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 0xD0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // 0xD8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // 0xE0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // 0xE8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // 0xF0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // 0xF8
};

constexpr std::uint16_t kUnicodePathField = 0x7075;

std::uint16_t u16_at(std::string_view bytes, std::size_t pos) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[pos]) |
                                    (static_cast<unsigned char>(bytes[pos + 1]) << 8));
}

std::uint32_t u32_at(std::string_view bytes, std::size_t pos) {
  return std::uint32_t{u16_at(bytes, pos)} | (std::uint32_t{u16_at(bytes, pos + 2)} << 16);
}

std::uint32_t crc_of(std::string_view bytes) {
  return static_cast<std::uint32_t>(::crc32_z(0, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
}

// The UTF-8 path an archiver put beside a code-page name: version 1, the CRC-32 of the name it
// stands for, then the path. One that no longer matches the name (renamed by a tool that did not
// know the field) is not taken.
std::string_view unicode_path(std::string_view stored, std::string_view extra) {
  for (std::size_t pos = 0; extra.size() - pos >= 4;) {
    const std::uint16_t id = u16_at(extra, pos);
    const std::size_t len = u16_at(extra, pos + 2);
    pos += 4;
    if (extra.size() - pos < len) break;
    const std::string_view field = extra.substr(pos, len);
    pos += len;
    if (id != kUnicodePathField || field.size() < 5 || field[0] != 1) continue;
    const std::string_view path = field.substr(5);
    if (u32_at(field, 1) == crc_of(stored) && !path.empty() && is_valid_utf8(path)) return path;
  }
  return {};
}

}  // namespace

std::string cp437_to_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80)
      out.push_back(c);
    else
      append_utf8(out, kCp437High[byte - 0x80]);
  }
  return out;
}

std::string entry_name_text(std::string_view stored, std::string_view extra) {
  if (const std::string_view path = unicode_path(stored, extra); !path.empty()) return std::string(path);
  if (is_valid_utf8(stored)) return std::string(stored);
  return cp437_to_utf8(stored);
}

}  // namespace quarn::archive
