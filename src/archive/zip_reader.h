#pragma once
// Module archive, file by file:
//   zip_reader.h — ZIP archives held in memory: entries by name, each streamed out and checked
//   deflate64.h — our own streaming Deflate64 inflater
//   entry_name.h — the UTF-8 text of an entry's stored name
//
// Reading ZIP archives held in memory. The central directory (ZIP64 included) gives the entries,
// their declared sizes and random access by name; an entry's data streams out through libarchive
// for every method it knows (stored, deflate, bzip2, LZMA, XZ, zstd) and through our own inflater
// for Deflate64. Every entry is checked against its CRC-32 and its declared size as it ends.
// Failure texts are short Spanish descriptions that the callers put after their own context; what
// the compression library says is kept, trimmed, in parentheses.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace quarn::archive {

struct ZipEntry {
  std::string name;         // UTF-8 whatever the archiver wrote (entry_name_text)
  std::string stored_name;  // the name's bytes as stored
  std::uint16_t method = 0;
  std::uint16_t flags = 0;
  std::uint32_t crc32 = 0;
  std::uint64_t compressed_size = 0;
  std::uint64_t size = 0;  // declared uncompressed size
  std::uint64_t local_header_offset = 0;

  // A stored name that ends with '/' or '\'.
  bool is_directory() const;
};

// One entry's data, handed out in pieces.
class ZipEntryStream {
 public:
  virtual ~ZipEntryStream() = default;
  // Up to `size` bytes; 0 at the end, after the CRC and the size held.
  virtual Result<std::size_t> read(char* out, std::size_t size) = 0;
};

// The rest of a stream whose entry declares `declared` bytes. The buffer grows with what arrives
// (to at most twice what it holds, never past the declared size), so a size the directory only
// claims costs nothing. A buffer that cannot grow fails with "memoria insuficiente".
Result<std::string> read_rest(ZipEntryStream& stream, std::uint64_t declared);

class ZipArchive {
 public:
  // Reads the central directory of `bytes`, which must outlive the archive and its streams.
  static Result<ZipArchive> open(std::string_view bytes);

  // In central-directory order.
  const std::vector<ZipEntry>& entries() const { return entries_; }
  // The first entry whose stored name is exactly `name`.
  std::optional<std::size_t> find(std::string_view name) const;

  Result<std::unique_ptr<ZipEntryStream>> open_entry(std::size_t index) const;
  // The whole entry. The caller has already judged its declared size; a stream never yields more.
  Result<std::string> read_entry(std::size_t index) const;

 private:
  ZipArchive(std::string_view bytes, std::vector<ZipEntry> entries)
      : bytes_(bytes), entries_(std::move(entries)) {}
  std::string_view bytes_;
  std::vector<ZipEntry> entries_;
};

}  // namespace quarn::archive
