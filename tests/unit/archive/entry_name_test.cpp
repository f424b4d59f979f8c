/*
 * Checks how the name bytes stored in a ZIP entry become UTF-8 text, first through the bare
 * conversion functions and then through an opened archive. The code page 437 conversion is
 * compared with iconv's. A table then shows how the text is chosen: a name that is already UTF-8
 * stays as it is, a matching Unicode path field replaces a code page name, and otherwise the bytes
 * are read as code page 437. The last test builds an archive in memory to show that the converted
 * text and the stored bytes live side by side.
 */
#include "archive/entry_name.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

#include "archive/zip_reader.h"
#include "support/zip_builder.h"

namespace quarn::archive::entry_name_test {
namespace {

using test::unicode_path_field;

// The C library's own reading of code page 437, for comparison.
std::string iconv_cp437(const std::string& bytes) {
  const iconv_t cd = ::iconv_open("UTF-8", "CP437");
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  // Code page 437 spends one byte per character and UTF-8 at most four, so the output cannot run
  // out of room.
  std::string out(bytes.size() * 4, '\0');
  char* in = const_cast<char*>(bytes.data());
  std::size_t in_left = bytes.size();
  char* to = out.data();
  std::size_t out_left = out.size();
  const std::size_t done = ::iconv(cd, &in, &in_left, &to, &out_left);
  ::iconv_close(cd);
  // A failed conversion gives the same empty string as a missing converter, so the caller skips on
  // either with one check.
  if (done == static_cast<std::size_t>(-1)) return {};
  out.resize(out.size() - out_left);
  return out;
}

TEST(EntryName, CodePage437IsReadAsTheCLibraryReadsIt) {
  std::string every_byte;
  // Starting at 1 leaves out the zero byte, so 255 bytes are compared in one string.
  for (int b = 1; b < 256; ++b) every_byte.push_back(static_cast<char>(b));
  const std::string expected = iconv_cp437(every_byte);
  if (expected.empty()) GTEST_SKIP() << "this C library has no CP437 converter";
  EXPECT_EQ(cp437_to_utf8(every_byte), expected);
}

TEST(EntryName, EveryNameBecomesUtf8Text) {
  const std::string code_page_name =
      "config/\xA4"
      "and\xA3.txt";  // "ñandú" in code page 437
  // The 0xFF row shows that one invalid byte sends the name to code page 437, where 0xFF is the
  // no-break space, C2 A0 in UTF-8. The last row keeps 8 bytes of the field: after its 4-byte
  // header just 4 remain, fewer than the header declares, so the field is ignored and the name
  // still converts.
  const struct {
    const char* what;
    std::string stored;
    std::string extra;
    std::string text;
  } cases[] = {
      {"ASCII", "mods/a.jar", "", "mods/a.jar"},
      {"UTF-8, flagged or not", "config/ni\xC3\xB1o.txt", "", "config/ni\xC3\xB1o.txt"},
      {"a byte that is not UTF-8", "config/\xFF.txt", "", "config/\xC2\xA0.txt"},
      {"code page 437", code_page_name, "",
       "config/\xC3\xB1"
       "and\xC3\xBA.txt"},
      {"a Unicode path that matches the name", code_page_name,
       unicode_path_field(code_page_name,
                          "config/\xC3\xB1"
                          "and\xC3\xBA (es).txt"),
       "config/\xC3\xB1"
       "and\xC3\xBA (es).txt"},
      {"a Unicode path written for another name", code_page_name,
       unicode_path_field("config/other.txt", "config/other.txt"),
       "config/\xC3\xB1"
       "and\xC3\xBA.txt"},
      {"a Unicode path of an unknown version", code_page_name,
       unicode_path_field(code_page_name, "config/x.txt", 2),
       "config/\xC3\xB1"
       "and\xC3\xBA.txt"},
      {"a Unicode path that is not UTF-8", code_page_name, unicode_path_field(code_page_name, "\xFF"),
       "config/\xC3\xB1"
       "and\xC3\xBA.txt"},
      {"a field longer than the extra block", code_page_name,
       unicode_path_field(code_page_name, "config/x.txt").substr(0, 8),
       "config/\xC3\xB1"
       "and\xC3\xBA.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(entry_name_text(c.stored, c.extra), c.text);
  }
}

// The archive hands out the text; the stored bytes still find the entry's data and tell a folder.
TEST(EntryName, AnArchiveEntryKeepsItsStoredNameForItsData) {
  test::ZipItem file = test::ZipItem::stored("overrides/\xA2.txt", "contenido");
  file.flags = 0;
  test::ZipItem folder = test::ZipItem::stored("overrides/\xA2/", "");
  folder.flags = 0;
  test::ZipItem unicode = test::ZipItem::stored("overrides/\xA4.txt", "unicode");
  unicode.flags = 0;
  // The field is tied to the stored name it is built from, so the name has to be final by now; a
  // field made for another name would be passed over.
  unicode.extra = unicode_path_field(unicode.name, "overrides/\xC3\xB1-es.txt");
  const std::string bytes = test::build_zip({file, folder, unicode});

  const auto zip = ZipArchive::open(bytes);
  ASSERT_TRUE(zip.ok()) << zip.error();
  ASSERT_EQ(zip->entries().size(), 3u);
  EXPECT_EQ(zip->entries()[0].name, "overrides/\xC3\xB3.txt");
  EXPECT_EQ(zip->entries()[0].stored_name, "overrides/\xA2.txt");
  EXPECT_TRUE(zip->entries()[1].is_directory());
  EXPECT_EQ(zip->entries()[2].name, "overrides/\xC3\xB1-es.txt");
  // Entry 0 has different text and stored names, so this read would fail if the text were used to
  // locate or check the data.
  const auto content = zip->read_entry(0);
  ASSERT_TRUE(content.ok()) << content.error();
  EXPECT_EQ(*content, "contenido");
  const auto other = zip->read_entry(2);
  ASSERT_TRUE(other.ok()) << other.error();
  EXPECT_EQ(*other, "unicode");
}

}  // namespace
}  // namespace quarn::archive::entry_name_test
