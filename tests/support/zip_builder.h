#pragma once
// ZIP archives put together byte by byte for tests: entries with any method number, CRC and
// declared size (right or wrong on purpose), optionally with ZIP64 records.
#include <zlib.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quarn::test {

struct ZipItem {
  std::string name;
  std::string data;  // as stored in the archive (already compressed for other methods)
  std::uint16_t method = 0;
  std::uint32_t crc = 0;
  std::uint64_t size = 0;        // declared uncompressed size
  std::uint16_t flags = 0x0800;  // general-purpose bits: the name is UTF-8
  std::string extra;             // extra fields after any ZIP64 one, in both headers

  // A stored entry with its true CRC and size.
  static ZipItem stored(std::string name, std::string content) {
    ZipItem item{std::move(name), std::move(content)};
    item.crc = static_cast<std::uint32_t>(
        ::crc32_z(0, reinterpret_cast<const Bytef*>(item.data.data()), item.data.size()));
    item.size = item.data.size();
    return item;
  }
  // `compressed` under `method`, with the CRC and size of `original`.
  static ZipItem packed(std::string name, std::uint16_t method, std::string compressed,
                        std::string_view original) {
    ZipItem item{std::move(name), std::move(compressed), method};
    item.crc = static_cast<std::uint32_t>(
        ::crc32_z(0, reinterpret_cast<const Bytef*>(original.data()), original.size()));
    item.size = original.size();
    return item;
  }
};

inline void zip_put(std::string& out, std::uint64_t v, unsigned width) {
  for (unsigned i = 0; i < width; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// An Info-ZIP Unicode path field: version, the CRC-32 of `stored`, the UTF-8 path.
inline std::string unicode_path_field(const std::string& stored, const std::string& path, char version = 1) {
  const auto crc =
      static_cast<std::uint32_t>(::crc32_z(0, reinterpret_cast<const Bytef*>(stored.data()), stored.size()));
  std::string body(1, version);
  zip_put(body, crc, 4);
  body += path;
  std::string field;
  zip_put(field, 0x7075, 2);
  zip_put(field, body.size(), 2);
  return field + body;
}

// A stored entry named `stored` whose Unicode path field names it `path`.
inline ZipItem with_unicode_path(std::string stored, const std::string& path, std::string content) {
  ZipItem item = ZipItem::stored(std::move(stored), std::move(content));
  item.extra = unicode_path_field(item.name, path);
  return item;
}

inline std::string build_zip(const std::vector<ZipItem>& items, bool zip64 = false) {
  std::string out;
  std::string directory;
  for (const auto& item : items) {
    const std::uint64_t offset = out.size();
    const std::uint32_t narrow = zip64 ? 0xffffffffu : 0;
    zip_put(out, 0x04034b50, 4);
    zip_put(out, zip64 ? 45 : 20, 2);
    zip_put(out, item.flags, 2);
    zip_put(out, item.method, 2);
    zip_put(out, 0, 4);
    zip_put(out, item.crc, 4);
    zip_put(out, zip64 ? narrow : item.data.size(), 4);
    zip_put(out, zip64 ? narrow : item.size, 4);
    zip_put(out, item.name.size(), 2);
    zip_put(out, (zip64 ? 20 : 0) + item.extra.size(), 2);
    out += item.name;
    if (zip64) {
      zip_put(out, 1, 2);
      zip_put(out, 16, 2);
      zip_put(out, item.size, 8);
      zip_put(out, item.data.size(), 8);
    }
    out += item.extra;
    out += item.data;

    zip_put(directory, 0x02014b50, 4);
    zip_put(directory, 45, 2);
    zip_put(directory, zip64 ? 45 : 20, 2);
    zip_put(directory, item.flags, 2);
    zip_put(directory, item.method, 2);
    zip_put(directory, 0, 4);
    zip_put(directory, item.crc, 4);
    zip_put(directory, zip64 ? narrow : item.data.size(), 4);
    zip_put(directory, zip64 ? narrow : item.size, 4);
    zip_put(directory, item.name.size(), 2);
    zip_put(directory, (zip64 ? 28 : 0) + item.extra.size(), 2);
    zip_put(directory, 0, 2);
    zip_put(directory, 0, 2);
    zip_put(directory, 0, 2);
    zip_put(directory, 0, 4);
    zip_put(directory, zip64 ? narrow : offset, 4);
    directory += item.name;
    if (zip64) {
      zip_put(directory, 1, 2);
      zip_put(directory, 24, 2);
      zip_put(directory, item.size, 8);
      zip_put(directory, item.data.size(), 8);
      zip_put(directory, offset, 8);
    }
    directory += item.extra;
  }
  const std::uint64_t directory_offset = out.size();
  out += directory;
  if (zip64) {
    const std::uint64_t record = out.size();
    zip_put(out, 0x06064b50, 4);
    zip_put(out, 44, 8);
    zip_put(out, 45, 2);
    zip_put(out, 45, 2);
    zip_put(out, 0, 4);
    zip_put(out, 0, 4);
    zip_put(out, items.size(), 8);
    zip_put(out, items.size(), 8);
    zip_put(out, directory.size(), 8);
    zip_put(out, directory_offset, 8);
    zip_put(out, 0x07064b50, 4);
    zip_put(out, 0, 4);
    zip_put(out, record, 8);
    zip_put(out, 1, 4);
  }
  zip_put(out, 0x06054b50, 4);
  zip_put(out, 0, 2);
  zip_put(out, 0, 2);
  zip_put(out, zip64 ? 0xffff : items.size(), 2);
  zip_put(out, zip64 ? 0xffff : items.size(), 2);
  zip_put(out, zip64 ? 0xffffffffu : directory.size(), 4);
  zip_put(out, zip64 ? 0xffffffffu : directory_offset, 4);
  zip_put(out, 0, 2);
  return out;
}

}  // namespace quarn::test
