/*
 * Tests reading ZIP archives from memory, from opening and lookup by name to entry contents,
 * failures and the raw Deflate64 decoder underneath. Archives come from three sources: the 7-Zip
 * program for real compressed data, a small builder for records with chosen faults, and libarchive
 * for a Zstandard frame. Most inputs derive from one seeded block of data whose repeats suit
 * Deflate64, so results compare exactly with known bytes. The archive views the bytes it opens, so
 * each test has to keep them alive for as long as it reads.
 */
#include "archive/zip_reader.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <random>
#include <string>

#include "archive/deflate64.h"
#include "support/seven_zip.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"

namespace quarn::archive::zip_reader_test {
namespace {

namespace fs = std::filesystem;

// The standard fixes the sequence of mt19937 for a given seed, so the same size and seed give the
// same bytes on every platform and a failure can be repeated.
std::string random_bytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string out(n, '\0');
  for (auto& c : out) c = static_cast<char>(rng() & 0xff);
  return out;
}

// Data only Deflate64 compresses fully: repeats farther back than 32 KiB and runs longer than 258.
std::string far_repeats() {
  // The second copy starts 50,016 bytes after the first, beyond Deflate's 32 KiB window but inside
  // the 64 KiB one of Deflate64. The copy added at the end lies 270,000 bytes after the second,
  // out of reach of both. The whole comes to 370,016 bytes.
  const std::string block = random_bytes(50'000, 7);
  std::string out = block + "entre dos copias" + block;
  out += std::string(150'000, 'a');
  out += random_bytes(70'000, 8);
  out += block;
  return out;
}

void write_file(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  // The temporary stream closes at the end of the statement, so the file is complete before 7-Zip
  // is started on it.
  std::ofstream(path, std::ios::binary) << bytes;
}

// Reads each entry that is not a folder into a map by name. An entry that fails is reported and
// left out, so the caller's comparison with the expected map fails as well, and the remaining
// entries are still read.
std::map<std::string, std::string> read_all(const ZipArchive& zip) {
  std::map<std::string, std::string> out;
  for (std::size_t i = 0; i < zip.entries().size(); ++i) {
    if (zip.entries()[i].is_directory()) continue;
    auto data = zip.read_entry(i);
    EXPECT_TRUE(data.ok()) << zip.entries()[i].name << ": " << data.error();
    if (data.ok()) out[zip.entries()[i].name] = *data;
  }
  return out;
}

// Spoils the CRC in the first central directory record, where it sits 16 bytes after the start of
// the signature. XOR with a nonzero value is certain to change the byte. The local header and the
// data stay as they were, so a read can fail on the central CRC alone.
std::string crc_patched(std::string zip) {
  const auto at = zip.find(std::string("PK\x01\x02", 4));
  zip[at + 16] = static_cast<char>(zip[at + 16] ^ 0x5a);
  return zip;
}

class SevenZipArchives : public ::testing::TestWithParam<const char*> {};

TEST_P(SevenZipArchives, EveryEntryReadsBackWithItsSizeAndCrc) {
  ASSERT_TRUE(test::have_seven_zip()) << "7zz is missing: run scripts/install-deps";
  test::TempDir dir;
  const std::map<std::string, std::string> files = {
      {"big.bin", far_repeats()},
      {"empty.txt", ""},
      {"sub/dir/note.txt", "una nota\n"},
  };
  for (const auto& [name, bytes] : files) write_file(dir.path() / "in" / name, bytes);
  const std::string bytes = test::seven_zip(dir.path() / "in", GetParam(), dir.path() / "out.zip");

  auto zip = ZipArchive::open(bytes);
  ASSERT_TRUE(zip.ok()) << zip.error();
  // Comparing whole maps also catches a missing, extra or renamed entry, besides wrong contents.
  EXPECT_EQ(read_all(*zip), files);
  const auto big = zip->find("big.bin");
  ASSERT_TRUE(big);
  // The view makes this a comparison of text, where two char pointers would compare addresses.
  // Method 9 is Deflate64 in the ZIP format; the check proves that 7-Zip really used it, so the
  // test does exercise that decoder.
  if (std::string_view(GetParam()) == "Deflate64") {
    EXPECT_EQ(zip->entries()[*big].method, 9);
  }
  EXPECT_EQ(zip->entries()[*big].size, files.at("big.bin").size());
  EXPECT_TRUE(zip->find("sub/") && zip->entries()[*zip->find("sub/")].is_directory());

  // The same entry taken in small pieces.
  auto stream = zip->open_entry(*big);
  ASSERT_TRUE(stream.ok()) << stream.error();
  std::string pieces;
  // A small, odd size makes reads stop in the middle of blocks and repeats, so the stream has to
  // keep its state between calls: 370,016 bytes need at least 477 reads.
  char buffer[777];
  for (;;) {
    auto n = (*stream)->read(buffer, sizeof buffer);
    ASSERT_TRUE(n.ok()) << n.error();
    if (*n == 0) break;
    pieces.append(buffer, *n);
  }
  EXPECT_EQ(pieces, files.at("big.bin"));
}

INSTANTIATE_TEST_SUITE_P(Methods, SevenZipArchives,
                         ::testing::Values("Copy", "Deflate", "Deflate64", "BZip2", "LZMA", "XZ"));

TEST(ZipArchive, ZstdEntryReadsThroughLibarchive) {
  const std::string original = far_repeats();
  ::archive* w = archive_write_new();
  // The raw format writes the body of a single regular file with no archive headers around it, so
  // what lands in the buffer is a bare Zstandard frame, as a ZIP entry holds it.
  archive_write_set_format_raw(w);
  if (archive_write_add_filter_zstd(w) != ARCHIVE_OK) {
    archive_write_free(w);
    GTEST_SKIP() << "libarchive was built without zstd";
  }
  // The extra 1,024 bytes leave room for framing, as data that does not compress can come out
  // slightly longer than it went in.
  std::string frame(original.size() + 1024, '\0');
  std::size_t used = 0;
  ASSERT_EQ(archive_write_open_memory(w, frame.data(), frame.size(), &used), ARCHIVE_OK);
  archive_entry* e = archive_entry_new();
  archive_entry_set_pathname(e, "x");
  archive_entry_set_filetype(e, AE_IFREG);
  archive_write_header(w, e);
  archive_write_data(w, original.data(), original.size());
  archive_entry_free(e);
  archive_write_close(w);
  archive_write_free(w);
  // The length is final only after the close above, which flushes what the compressor still holds;
  // cutting earlier would lose the end of the frame.
  frame.resize(used);

  const std::string bytes = test::build_zip({test::ZipItem::packed("z.bin", 93, frame, original)});
  auto zip = ZipArchive::open(bytes);
  ASSERT_TRUE(zip.ok()) << zip.error();
  auto data = zip->read_entry(0);
  ASSERT_TRUE(data.ok()) << data.error();
  EXPECT_EQ(*data, original);
}

TEST(ZipArchive, Zip64RecordsAndLookUpByName) {
  const std::string bytes = test::build_zip(
      {test::ZipItem::stored("a.txt", "alfa"), test::ZipItem::stored("b/c.txt", "charlie")}, true);
  auto zip = ZipArchive::open(bytes);
  ASSERT_TRUE(zip.ok()) << zip.error();
  ASSERT_EQ(zip->entries().size(), 2u);
  const auto c = zip->find("b/c.txt");
  ASSERT_TRUE(c);
  EXPECT_EQ(*zip->read_entry(*c), "charlie");
  // Lookup tells upper case from lower case.
  EXPECT_FALSE(zip->find("B/c.txt"));
}

TEST(ZipArchive, DamagedArchivesAndEntriesFail) {
  ASSERT_TRUE(test::have_seven_zip()) << "7zz is missing: run scripts/install-deps";
  test::TempDir dir;
  write_file(dir.path() / "in" / "big.bin", far_repeats());
  const std::string deflate64 = test::seven_zip(dir.path() / "in", "Deflate64", dir.path() / "d64.zip");
  const std::string deflate = test::seven_zip(dir.path() / "in", "Deflate", dir.path() / "d.zip");

  auto wrong_size = test::ZipItem::stored("s.txt", "contenido");
  // The data has 9 bytes and the entry declares 4, so the read has to notice the surplus instead
  // of returning the first 4.
  wrong_size.size = 4;
  std::string corrupt = deflate64;
  // The input begins with 50,000 random bytes that hardly compress, so offsets 2000 to 2399 fall
  // within the compressed data, past the local header and well before the central directory.
  for (std::size_t i = 2000; i < 2400; ++i) corrupt[i] = static_cast<char>(corrupt[i] ^ 0x33);

  const std::map<std::string, std::string> entry_faults = {
      {"wrong CRC, stored", crc_patched(test::build_zip({test::ZipItem::stored("s.txt", "contenido")}))},
      {"wrong CRC, deflate", crc_patched(deflate)},
      {"wrong CRC, Deflate64", crc_patched(deflate64)},
      {"longer than declared", test::build_zip({wrong_size})},
      {"corrupt Deflate64 data", corrupt},
  };
  for (const auto& [what, bytes] : entry_faults) {
    auto zip = ZipArchive::open(bytes);
    // These faults lie in the data or in its declared size and CRC, so opening has to succeed and
    // the failure has to come from the read.
    ASSERT_TRUE(zip.ok()) << what << ": " << zip.error();
    EXPECT_FALSE(zip->read_entry(0).ok()) << what;
  }
  // The patched string is a temporary, but it lives until the end of the full expression, so the
  // archive's view holds through the read.
  EXPECT_EQ(ZipArchive::open(crc_patched(deflate64))->read_entry(0).error(), "CRC incorrecto");

  EXPECT_FALSE(ZipArchive::open("no es un zip").ok());
  // The end record takes 22 bytes when it has no comment, so dropping 30 removes it and cuts into
  // the central directory too.
  EXPECT_FALSE(ZipArchive::open(deflate.substr(0, deflate.size() - 30)).ok());
}

// A stream that hands out its text a few bytes at a time.
class Trickle final : public ZipEntryStream {
 public:
  explicit Trickle(std::string text) : text_(std::move(text)) {}
  Result<std::size_t> read(char* out, std::size_t size) override {
    // At most 3 bytes go out per call, and 0 once the text is used up, which readers take as the
    // end. The position never passes the text's size, so the subtraction cannot wrap.
    const std::size_t n = std::min({size, std::size_t{3}, text_.size() - at_});
    std::copy_n(text_.data() + at_, n, out);
    at_ += n;
    return n;
  }

 private:
  std::string text_;
  std::size_t at_ = 0;
};

// The buffer follows what arrives, whatever size the entry claims: a claim of a terabyte over a
// few bytes takes a few bytes.
TEST(ZipArchive, ReadingGrowsWithWhatArrives) {
  const std::string text = far_repeats().substr(0, 100'000);
  // The claims run from nothing, through too small and exact, to 2^40 bytes. Each has to give the
  // full text, so the declared size is no more than a hint to read_rest.
  for (const std::uint64_t declared :
       {std::uint64_t{0}, std::uint64_t{10}, std::uint64_t{text.size()}, std::uint64_t{1} << 40}) {
    Trickle stream(text);
    auto out = read_rest(stream, declared);
    ASSERT_TRUE(out.ok()) << declared << ": " << out.error();
    EXPECT_EQ(*out, text) << declared;
    // Doubling a buffer as data arrives stays within twice the text, here 200,000 bytes, while
    // reserving the largest claim up front would break this limit.
    EXPECT_LE(out->capacity(), 2 * text.size()) << declared;
  }

  auto claims = test::ZipItem::stored("s.txt", "once bytes.");
  // The entry holds 11 bytes and claims 200 MiB, so unlike read_rest, read_entry has to reject the
  // mismatch.
  claims.size = 209'715'200;
  const std::string bytes = test::build_zip({claims});  // the archive only views its bytes
  auto zip = ZipArchive::open(bytes);
  ASSERT_TRUE(zip.ok()) << zip.error();
  EXPECT_FALSE(zip->read_entry(0).ok());
}

// What the user reads of a failing entry is our text of the step that failed, with the
// compression library's own words on one line after it; running out of memory has its own text.
TEST(ZipArchive, FailuresAreToldInOurWords) {
  // 0xff opens a final block of the reserved type 3, which no inflater accepts.
  const std::string packed(64, '\xff');
  const std::string original = "contenido";
  auto unknown = test::ZipItem::stored("aes.bin", "x");
  unknown.method = 99;
  const struct {
    const char* what;
    std::string bytes;
    std::string starts;
  } cases[] = {
      {"damaged deflate data", test::build_zip({test::ZipItem::packed("d.bin", 8, packed, original)}),
       "datos comprimidos dañados o incompletos"},
      {"unknown method", test::build_zip({unknown}), "método de compresión no admitido (99)"},
  };
  for (const auto& c : cases) {
    auto zip = ZipArchive::open(c.bytes);
    // An unknown method does not stop the archive from opening; it is reported when that entry is
    // read.
    ASSERT_TRUE(zip.ok()) << c.what << ": " << zip.error();
    auto data = zip->read_entry(0);
    ASSERT_FALSE(data.ok()) << c.what;
    // Searching backwards from position 0 can match just at the start, which makes this a test for
    // the prefix.
    EXPECT_EQ(data.error().rfind(c.starts, 0), 0u) << c.what << ": " << data.error();
    EXPECT_EQ(data.error().find('\n'), std::string::npos) << c.what << ": " << data.error();
    EXPECT_LT(data.error().size(), 260u) << c.what;
  }

  // Stands in for an allocation failure in the middle of a read: read_rest has to catch the
  // exception and return it as an error.
  class Exhausted final : public ZipEntryStream {
    Result<std::size_t> read(char*, std::size_t) override { throw std::bad_alloc(); }
  } exhausted;
  EXPECT_EQ(read_rest(exhausted, 10).error(), "memoria insuficiente");
}

// The whole output of a raw Deflate64 stream, or the decoder's fault.
Result<std::string> inflate64(std::string_view compressed) {
  Deflate64Decoder decoder(compressed);
  std::string out;
  std::string piece(1 << 16, '\0');
  for (;;) {
    QUARN_TRY(const std::size_t n, decoder.read(piece.data(), piece.size()));
    if (n == 0) return out;
    out.append(piece.data(), n);
  }
}

// The compressed data of the first entry of a 7-Zip archive.
std::string_view first_entry_data(std::string_view zip_bytes) {
  auto zip = ZipArchive::open(zip_bytes);
  EXPECT_TRUE(zip.ok());
  const ZipEntry& e = zip->entries()[0];
  // Reads a 16-bit little-endian number. Going through unsigned char keeps bytes from 0x80 up from
  // turning negative and spoiling the sum.
  const auto field = [&](std::size_t at) {
    return static_cast<std::size_t>(static_cast<unsigned char>(zip_bytes[at])) |
           static_cast<std::size_t>(static_cast<unsigned char>(zip_bytes[at + 1])) << 8;
  };
  // A local header has 30 fixed bytes, with the name length at 26 and the extra length at 28. The
  // lengths are read here because the local extra field may differ from the central one. A header
  // at offset 0 with a 7-byte name and no extra puts the data at 37.
  const std::size_t data_at =
      e.local_header_offset + 30 + field(e.local_header_offset + 26) + field(e.local_header_offset + 28);
  return zip_bytes.substr(data_at, e.compressed_size);
}

// A stream that ends before its final block did is an error wherever it ends: inside a stored
// block, a Huffman block, a block header or the code tables, and before the last end of block.
TEST(Deflate64Decoder, EveryTruncationFails) {
  using namespace std::string_literals;
  // The s suffix keeps the zero bytes inside these literals. A stored block is a header byte, a
  // 16-bit length and its complement: 01, 03 00, fc ff announces 3 bytes in a final block. In the
  // fixed block 4b 04 00, the first 3 bits are the header, the next 8 the letter a and then 7 zero
  // bits end the block. Stopping at 4b leaves 5 bits of the letter; stopping at 04 leaves 5 of the
  // 7 end bits.
  const std::pair<const char*, std::string> made_by_hand[] = {
      {"stored block of 3 with no data", "\x01\x03\x00\xfc\xff"s},
      {"stored block of 3 with 1 byte", "\x01\x03\x00\xfc\xff\x41"s},
      {"stored block cut in its length", "\x01\x03\x00"s},
      {"non-final stored block, then nothing", "\x00\x01\x00\xfe\xff\x41"s},
      {"fixed block cut in its end of block", "\x4b\x04"s},
      {"fixed block cut in a literal", "\x4b"s},
  };
  for (const auto& [what, bytes] : made_by_hand) {
    auto out = inflate64(bytes);
    // The size is read just when the assertion fails, which is when the result does hold a value.
    EXPECT_FALSE(out.ok()) << what << ": decoded " << out->size() << " bytes";
  }
  // The whole streams above, complete, decode.
  EXPECT_EQ(*inflate64("\x01\x03\x00\xfc\xff"
                       "abc"s),
            "abc");
  // The first block is not final, so an empty final block has to follow before the stream counts
  // as complete.
  EXPECT_EQ(*inflate64("\x00\x01\x00\xfe\xff\x41\x01\x00\x00\xff\xff"s), "A");
  EXPECT_EQ(*inflate64("\x4b\x04\x00"s), "a");

  ASSERT_TRUE(test::have_seven_zip()) << "7zz is missing: run scripts/install-deps";
  test::TempDir dir;
  // Compressible data gives Huffman blocks; random data between words, stored blocks (random data
  // alone 7-Zip stores without compression).
  std::string words;
  for (int i = 0; i < 5000; ++i) words += "palabra ";
  write_file(dir.path() / "huffman" / "big.bin", far_repeats());
  write_file(dir.path() / "stored" / "mixed.bin", words + random_bytes(200'000, 9) + words);
  for (const char* kind : {"huffman", "stored"}) {
    const std::string zip =
        test::seven_zip(dir.path() / kind, "Deflate64", dir.path() / (std::string(kind) + ".zip"));
    const std::string_view data = first_entry_data(zip);
    // The whole stream has to decode first; otherwise the failures below would prove nothing about
    // the cuts.
    ASSERT_TRUE(inflate64(data).ok()) << kind;
    // The early cuts fall around the first block's header and tables, the middle ones inside block
    // data. The last 40 lengths are tried one by one, down to a single missing byte, because there
    // all the data may already be out with just the end of the block lacking.
    std::vector<std::size_t> cuts = {0, 1, 2, 3, 4, 5, 8, 100, data.size() / 3, data.size() / 2};
    for (std::size_t back = 1; back <= 40; ++back) cuts.push_back(data.size() - back);
    for (const std::size_t cut : cuts) {
      auto out = inflate64(data.substr(0, cut));
      EXPECT_FALSE(out.ok()) << kind << " cut at " << cut << " of " << data.size() << ": decoded "
                             << out->size() << " bytes";
    }
  }
}

}  // namespace
}  // namespace quarn::archive::zip_reader_test
