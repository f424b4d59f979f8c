/*
 * Lists the entries of a ZIP archive held in memory and streams their contents. Opening finds the
 * end record by searching backwards, follows it to the central directory and reads each record
 * into an entry; sizes, CRC and method come from there, and the local header serves only to find
 * where the data starts. An entry is then decoded by the Deflate64 decoder or by libarchive, both
 * behind the same stream interface. Either way a tally compares the output with the declared size
 * and CRC, and its final verdict comes only with the read that reaches the end.
 */
#include "archive/zip_reader.h"

#include <archive.h>
#include <archive_entry.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <limits>
#include <new>
#include <stdexcept>

#include "archive/deflate64.h"
#include "archive/entry_name.h"

namespace quarn::archive {

namespace {

constexpr std::uint32_t kEndOfDirectory = 0x06054b50;
constexpr std::uint32_t kZip64EndOfDirectory = 0x06064b50;
constexpr std::uint32_t kZip64Locator = 0x07064b50;
constexpr std::uint32_t kDirectoryHeader = 0x02014b50;
constexpr std::uint32_t kLocalHeader = 0x04034b50;
constexpr std::uint16_t kMethodDeflate64 = 9;
// What libarchive's ZIP reader decompresses: stored, deflate, bzip2, LZMA, zstd, XZ, PPMd.
constexpr std::array<std::uint16_t, 7> kLibarchiveMethods = {0, 8, 12, 14, 93, 95, 98};
constexpr const char* kOutOfMemory = "memoria insuficiente";
constexpr std::uint16_t kFlagEncrypted = 0x0001;
constexpr std::uint16_t kFlagDataDescriptor = 0x0008;

// Little-endian fields at a checked position.
class Cursor {
 public:
  Cursor(std::string_view bytes, std::size_t pos) : bytes_(bytes), pos_(pos) {}
  // The position is compared first, so that one past the end can't make the subtraction wrap.
  bool has(std::size_t n) const { return pos_ <= bytes_.size() && bytes_.size() - pos_ >= n; }
  // Reads without a check, as do the calls built on it: callers ask has for the whole record
  // first. The first byte is the lowest, so 50 4b 03 04 reads as 0x04034b50.
  std::uint64_t uint(unsigned width) {
    std::uint64_t v = 0;
    for (unsigned i = 0; i < width; ++i)
      v |= std::uint64_t{static_cast<unsigned char>(bytes_[pos_ + i])} << (8 * i);
    pos_ += width;
    return v;
  }
  std::uint16_t u16() { return static_cast<std::uint16_t>(uint(2)); }
  std::uint32_t u32() { return static_cast<std::uint32_t>(uint(4)); }
  std::uint64_t u64() { return uint(8); }
  std::string_view take(std::size_t n) {
    auto v = bytes_.substr(pos_, n);
    pos_ += n;
    return v;
  }
  std::size_t pos() const { return pos_; }

 private:
  std::string_view bytes_;
  std::size_t pos_;
};

struct Directory {
  std::uint64_t count = 0;
  std::uint64_t size = 0;
  std::uint64_t offset = 0;
};

Result<Directory> find_directory(std::string_view bytes) {
  constexpr std::size_t kRecord = 22;
  if (bytes.size() < kRecord) return fail("no es un archivo ZIP");
  // The record's 22 bytes may be followed by a comment of up to 65,535 bytes, so it can't start
  // earlier than this.
  const std::size_t lowest = bytes.size() > kRecord + 65'535 ? bytes.size() - kRecord - 65'535 : 0;
  // The condition lowers at before the body runs, so the first place tried is size - 22 and the
  // last is lowest. With 22 bytes, at goes from 1 to 0 for the single try.
  for (std::size_t at = bytes.size() - kRecord + 1; at-- > lowest;) {
    Cursor c(bytes, at);
    if (c.u32() != kEndOfDirectory) continue;
    c.u16();  // this disk
    c.u16();  // disk of the directory
    const std::uint16_t on_disk = c.u16();
    Directory d;
    d.count = c.u16();
    d.size = c.u32();
    d.offset = c.u32();
    const std::uint16_t comment = c.u16();
    // A signature met by chance, in a comment for example, often claims a comment longer than the
    // bytes left; the search then goes on. Bytes after the comment are tolerated.
    if (at + kRecord + comment > bytes.size()) continue;
    if (on_disk != d.count) return fail("los archivos ZIP en varias partes no se admiten");
    // A field filled with ones says that the real value is in the ZIP64 record. Its locator is 20
    // bytes long and lies directly before this record. All three values are then taken from there,
    // even if only one was full.
    if (d.count == 0xffff || d.size == 0xffffffff || d.offset == 0xffffffff) {
      if (at < 20) return fail("registro ZIP64 ausente");
      Cursor loc(bytes, at - 20);
      if (loc.u32() != kZip64Locator) return fail("registro ZIP64 ausente");
      loc.u32();
      const std::uint64_t record = loc.u64();
      Cursor z(bytes, record);
      // The record's offset comes from the file and may be anything, so has must come before the
      // first read.
      if (!z.has(56) || z.u32() != kZip64EndOfDirectory) return fail("registro ZIP64 inválido");
      z.u64();  // record size
      z.u16();  // made by
      z.u16();  // needed
      z.u32();  // this disk
      z.u32();  // disk of the directory
      z.u64();  // entries on this disk
      d.count = z.u64();
      d.size = z.u64();
      d.offset = z.u64();
    }
    // The offset is checked first, so the subtraction can't wrap.
    if (d.offset > bytes.size() || d.size > bytes.size() - d.offset)
      return fail("directorio central fuera del archivo");
    // Each directory record takes at least 46 bytes.
    if (d.count > d.size / 46) return fail("directorio central incompleto");
    return d;
  }
  return fail("no es un archivo ZIP (falta el directorio central)");
}

Result<ZipEntry> read_directory_record(Cursor& c, std::string_view bytes, std::uint64_t directory_offset) {
  // One check covers all the fixed fields read below, which add up to 46 bytes.
  if (!c.has(46) || c.u32() != kDirectoryHeader) return fail("registro del directorio central inválido");
  ZipEntry e;
  c.u16();  // made by
  c.u16();  // needed
  e.flags = c.u16();
  e.method = c.u16();
  c.u32();  // time and date
  e.crc32 = c.u32();
  e.compressed_size = c.u32();
  e.size = c.u32();
  const std::uint16_t name_len = c.u16();
  const std::uint16_t extra_len = c.u16();
  const std::uint16_t comment_len = c.u16();
  c.u16();  // disk
  c.u16();  // internal attributes
  c.u32();  // external attributes
  e.local_header_offset = c.u32();
  if (!c.has(std::size_t{name_len} + extra_len + comment_len))
    return fail("registro del directorio central inválido");
  e.stored_name = std::string(c.take(name_len));
  const std::string_view extra_fields = c.take(extra_len);
  e.name = entry_name_text(e.stored_name, extra_fields);
  Cursor extra(extra_fields, 0);
  // A field that claims more than is left, or a tail under 4 bytes, ends the walk without an
  // error.
  while (extra.has(4)) {
    const std::uint16_t id = extra.u16();
    const std::uint16_t len = extra.u16();
    if (!extra.has(len)) break;
    if (id != 0x0001) {
      extra.take(len);
      continue;
    }
    Cursor z(extra.take(len), 0);
    // Takes a 64-bit value only for a field that is full in the record, since the others are left
    // out of the extra field. The calls below must keep the order size, compressed size, offset:
    // if only the offset is full, it is the first 8 bytes.
    auto wide = [&z](std::uint64_t& field, std::uint64_t narrow_max) -> bool {
      if (field != narrow_max) return true;
      if (!z.has(8)) return false;
      field = z.u64();
      return true;
    };
    if (!wide(e.size, 0xffffffff) || !wide(e.compressed_size, 0xffffffff) ||
        !wide(e.local_header_offset, 0xffffffff))
      return fail("campo ZIP64 incompleto en " + e.name);
  }
  // Moves the cursor to the next record, where the following call starts.
  c.take(comment_len);
  // Local headers lie before the directory, so an offset at or past its start can't be right.
  if (e.local_header_offset >= directory_offset || e.local_header_offset > bytes.size())
    return fail("entrada fuera del archivo: " + e.name);
  return e;
}

// Where the entry's compressed data begins, from its local header.
Result<std::string_view> entry_data(std::string_view bytes, const ZipEntry& e) {
  Cursor c(bytes, e.local_header_offset);
  if (!c.has(30) || c.u32() != kLocalHeader) return fail("cabecera local inválida: " + e.name);
  c.take(22);
  const std::uint16_t name_len = c.u16();
  const std::uint16_t extra_len = c.u16();
  // The lengths come from the local header, as its name and extra field may differ in length from
  // the directory's. The 30 bytes are the signature, the 22 skipped and the two lengths.
  const std::uint64_t start = e.local_header_offset + 30 + name_len + extra_len;
  if (start > bytes.size() || e.compressed_size > bytes.size() - start)
    return fail("datos de la entrada fuera del archivo: " + e.name);
  return bytes.substr(start, e.compressed_size);
}

// Counts and checks what a decoder hands out against the entry's declared size and CRC.
class Tally {
 public:
  explicit Tally(const ZipEntry& e) : size_(e.size), crc_(e.crc32) {}
  Result<void> add(const char* data, std::size_t n) {
    // seen_ never exceeds size_, so the subtraction can't wrap. With 100 bytes declared and 90
    // seen, 11 more fail before they are counted.
    if (n > size_ - seen_) return fail("la entrada es mayor que su tamaño declarado");
    seen_ += n;
    running_ = ::crc32_z(running_, reinterpret_cast<const Bytef*>(data), n);
    return {};
  }
  Result<void> finish() const {
    if (seen_ != size_) return fail("la entrada es menor que su tamaño declarado");
    if (running_ != crc_) return fail("CRC incorrecto");
    return {};
  }

 private:
  std::uint64_t size_;
  std::uint64_t seen_ = 0;
  std::uint32_t crc_;
  // With a null buffer zlib gives the starting value, 0, which is also the CRC an empty entry must
  // declare.
  uLong running_ = ::crc32_z(0, nullptr, 0);
};

class Deflate64Stream final : public ZipEntryStream {
 public:
  Deflate64Stream(const ZipEntry& e, std::string_view data) : tally_(e), decoder_(data) {}
  Result<std::size_t> read(char* out, std::size_t size) override {
    QUARN_TRY(const std::size_t n, decoder_.read(out, size));
    // Size and CRC are settled only here, after the pieces have gone out. A caller must read on
    // until 0 before it relies on the content.
    if (n == 0) {
      QUARN_CHECK(tally_.finish());
      return std::size_t{0};
    }
    QUARN_CHECK(tally_.add(out, n));
    return n;
  }

 private:
  Tally tally_;
  Deflate64Decoder decoder_;
};

// A message of the compression library on one line, without blanks around it, at most 200 bytes.
std::string library_detail(std::string_view text) {
  constexpr std::size_t kMax = 200;
  std::string out;
  for (const char c : text) {
    const bool blank = c == '\n' || c == '\r' || c == '\t' || c == ' ';
    // A run of blanks shrinks to one space and leading ones vanish: " bad\r\n data\n" ends up as
    // "bad data".
    if (blank && (out.empty() || out.back() == ' ')) continue;
    out.push_back(blank ? ' ' : c);
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  if (out.size() > kMax) out = out.substr(0, kMax) + "…";
  return out;
}

void put(std::string& out, std::uint64_t v, unsigned width) {
  for (unsigned i = 0; i < width; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// libarchive reads one entry from a local header of our own making (sizes and CRC from the
// central directory, no data descriptor) followed by the entry's data where it lies.
class LibarchiveStream final : public ZipEntryStream {
 public:
  static Result<std::unique_ptr<ZipEntryStream>> open(const ZipEntry& e, std::string_view data) {
    // The object must stay at one address, as start gives libarchive its this pointer. If start
    // fails, the destructor frees the reader.
    auto s = std::unique_ptr<LibarchiveStream>(new LibarchiveStream(e, data));
    QUARN_CHECK(s->start());
    return std::unique_ptr<ZipEntryStream>(std::move(s));
  }
  ~LibarchiveStream() override {
    if (a_) archive_read_free(a_);
  }
  LibarchiveStream(const LibarchiveStream&) = delete;
  LibarchiveStream& operator=(const LibarchiveStream&) = delete;

  Result<std::size_t> read(char* out, std::size_t size) override {
    const la_ssize_t n = archive_read_data(a_, out, size);
    if (n < 0) return fail(why("datos comprimidos dañados o incompletos"));
    if (n == 0) {
      QUARN_CHECK(tally_.finish());
      return std::size_t{0};
    }
    QUARN_CHECK(tally_.add(out, static_cast<std::size_t>(n)));
    return static_cast<std::size_t>(n);
  }

 private:
  LibarchiveStream(const ZipEntry& e, std::string_view data) : tally_(e), data_(data) {
    // The value 0xffffffff itself counts as wide, since in a 32-bit field it means that the size
    // is elsewhere. If either size is wide, both go into the extra field.
    const bool wide = e.size >= 0xffffffff || e.compressed_size >= 0xffffffff;
    put(header_, kLocalHeader, 4);
    put(header_, wide ? 45 : 20, 2);
    // The sizes and CRC are already in this header and no descriptor follows the data, so the flag
    // must go.
    put(header_, e.flags & ~kFlagDataDescriptor, 2);
    put(header_, e.method, 2);
    put(header_, 0, 4);  // time and date
    put(header_, e.crc32, 4);
    put(header_, wide ? 0xffffffff : e.compressed_size, 4);
    put(header_, wide ? 0xffffffff : e.size, 4);
    put(header_, e.stored_name.size(), 2);
    put(header_, wide ? 20 : 0, 2);
    header_ += e.stored_name;
    if (wide) {
      // Size comes before compressed size. With the id and length this makes 2 + 2 + 8 + 8 = 20
      // bytes, the extra length written above.
      put(header_, 0x0001, 2);
      put(header_, 16, 2);
      put(header_, e.size, 8);
      put(header_, e.compressed_size, 8);
    }
  }

  Result<void> start() {
    a_ = archive_read_new();
    if (!a_) return fail(kOutOfMemory);
    // The streamable reader works from the local header onwards. The seeking one would look for a
    // central directory, and none is fed here.
    archive_read_support_format_zip_streamable(a_);
    if (archive_read_open(a_, this, nullptr, &LibarchiveStream::feed, nullptr) != ARCHIVE_OK)
      return fail(why("no se pudo abrir la entrada"));
    archive_entry* entry = nullptr;
    // Warnings pass; only results worse than ARCHIVE_WARN stop the entry.
    if (archive_read_next_header(a_, &entry) < ARCHIVE_WARN) return fail(why("no se pudo abrir la entrada"));
    return {};
  }

  // Gives libarchive the header, then the data, then 0 for the end of input. Nothing is copied, so
  // header_ and the archive's bytes must stay in place while the stream is read. For an entry
  // without data the second call already returns 0.
  static la_ssize_t feed(::archive*, void* self, const void** buffer) {
    auto* s = static_cast<LibarchiveStream*>(self);
    switch (s->piece_++) {
      case 0:
        *buffer = s->header_.data();
        return static_cast<la_ssize_t>(s->header_.size());
      case 1:
        *buffer = s->data_.data();
        return static_cast<la_ssize_t>(s->data_.size());
      default:
        return 0;
    }
  }

  // Our text for the step that failed, with libarchive's own words (English, sometimes ending in
  // a line break) trimmed after it in parentheses.
  std::string why(std::string_view step) const {
    // Running out of memory is reported as such, whichever step it struck.
    if (a_ && archive_errno(a_) == ENOMEM) return kOutOfMemory;
    const char* text = a_ ? archive_error_string(a_) : nullptr;
    const std::string detail = text ? library_detail(text) : std::string();
    return detail.empty() ? std::string(step) : std::string(step) + " (" + detail + ")";
  }

  Tally tally_;
  std::string header_;
  std::string_view data_;
  int piece_ = 0;
  ::archive* a_ = nullptr;
};

}  // namespace

bool ZipEntry::is_directory() const {
  // The stored name alone decides; a backslash counts as well as a slash.
  return !stored_name.empty() && (stored_name.back() == '/' || stored_name.back() == '\\');
}

Result<ZipArchive> ZipArchive::open(std::string_view bytes) {
  QUARN_TRY(const Directory d, find_directory(bytes));
  std::vector<ZipEntry> entries;
  entries.reserve(static_cast<std::size_t>(d.count));
  Cursor c(bytes, static_cast<std::size_t>(d.offset));
  for (std::uint64_t i = 0; i < d.count; ++i) {
    // Each call leaves the cursor at the next record, so the records must be read in order.
    QUARN_TRY(ZipEntry e, read_directory_record(c, bytes, d.offset));
    entries.push_back(std::move(e));
  }
  return ZipArchive(bytes, std::move(entries));
}

std::optional<std::size_t> ZipArchive::find(std::string_view name) const {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    // Compares the bytes as stored, not the UTF-8 name, so a code page 437 name must be given in
    // its original bytes. Of duplicates, the first is found.
    if (entries_[i].stored_name == name) return i;
  }
  return std::nullopt;
}

Result<std::unique_ptr<ZipEntryStream>> ZipArchive::open_entry(std::size_t index) const {
  // An index out of range throws std::out_of_range here instead of returning a failure.
  const ZipEntry& e = entries_.at(index);
  if (e.flags & kFlagEncrypted) return fail("entrada cifrada: " + e.name);
  QUARN_TRY(const std::string_view data, entry_data(bytes_, e));
  if (e.method == kMethodDeflate64) return std::unique_ptr<ZipEntryStream>(new Deflate64Stream(e, data));
  if (std::find(kLibarchiveMethods.begin(), kLibarchiveMethods.end(), e.method) == kLibarchiveMethods.end())
    return fail("método de compresión no admitido (" + std::to_string(e.method) + ")");
  try {
    return LibarchiveStream::open(e, data);
  } catch (const std::bad_alloc&) {
    return fail(kOutOfMemory);
  }
}

Result<std::string> ZipArchive::read_entry(std::size_t index) const {
  QUARN_TRY(const auto stream, open_entry(index));
  // open_entry has already checked the index.
  return read_rest(*stream, entries_[index].size);
}

Result<std::string> read_rest(ZipEntryStream& stream, std::uint64_t declared) {
  constexpr std::size_t kPiece = 65'536;
  try {
    std::string out;
    std::string piece(kPiece, '\0');
    for (;;) {
      QUARN_TRY(const std::size_t n, stream.read(piece.data(), piece.size()));
      if (n == 0) return out;
      const std::uint64_t needed = std::uint64_t{out.size()} + n;
      if (needed > out.capacity()) {
        // The declared size only caps the doubling and is never reserved up front, so a false one
        // costs no memory by itself. With 100,000 declared, the first 65,536 bytes reserve just
        // that; the rest would double it to 131,072, and the cap makes it 100,000. If more arrives
        // than declared, needed wins.
        const std::uint64_t doubled = std::max<std::uint64_t>(2 * std::uint64_t{out.capacity()}, needed);
        out.reserve(static_cast<std::size_t>(std::max(needed, std::min(doubled, declared))));
      }
      out.append(piece.data(), n);
    }
  } catch (const std::bad_alloc&) {
    return fail(kOutOfMemory);
  } catch (const std::length_error&) {
    // reserve throws this for a size beyond what a string can hold, which to the caller is the
    // same failure.
    return fail(kOutOfMemory);
  }
}

}  // namespace quarn::archive
