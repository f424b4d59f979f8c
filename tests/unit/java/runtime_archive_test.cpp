// Unpacking runtime packages: which names are followed, which are passed over, what is kept of
// each entry, and the failures of each format.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <set>

#include "java/runtime_archive.h"
#include "support/archive_writer.h"
#include "support/temp_dir.h"

namespace runtime_archive_test {

using namespace quarn;
using test::ArchiveItem;
namespace fs = std::filesystem;

namespace {

// Lists what lies under root as relative paths with forward slashes, folders marked by a trailing
// "/". Comparing the whole set catches stray entries as well as missing ones.
std::set<std::string> tree(const fs::path& root) {
  std::set<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root))
    out.insert(fs::relative(e.path(), root).generic_string() + (e.is_directory() ? "/" : ""));
  return out;
}

// Reads raw bytes. A file that cannot be opened gives an empty string, so a missing file shows up
// as a failed comparison, not as an exception.
std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces each occurrence, since a ZIP stores an entry's name both beside its data and in the
// central directory. The search resumes after the inserted text, so a replacement that contains
// the pattern is not matched again. The pattern must not be empty, or the loop would keep
// inserting; for archives both strings need the same length, because stored offsets and sizes stay
// as they were.
void replace_bytes(const fs::path& file, const std::string& from, const std::string& to) {
  std::string bytes = read(file);
  for (std::size_t pos = 0; (pos = bytes.find(from, pos)) != std::string::npos; pos += to.size())
    bytes.replace(pos, from.size(), to);
  // The temporary stream closes at the end of this statement, so the new bytes are on disk before
  // an archive reader opens the file.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// The mask drops the file type and keeps the permission bits: a regular file of mode 0755 has
// st_mode 0100755 and gives 0755. If stat fails, the zeroed struct gives 0.
unsigned mode_of(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 07777;
}

}  // namespace

TEST(RuntimeArchive, EntryPathTest) {
  // Backslashes separate components just as slashes do. A ".." component is refused wherever it
  // stands, even when the path would resolve inside the folder, as in "a/../b.txt"; dots within a
  // longer name, as in "..d", are fine.
  const std::pair<const char*, bool> cases[] = {
      {"jdk-17/bin/java", true},
      {"./bin/java", true},
      {"a\\b.txt", true},
      {"", true},
      {".", true},
      {"a/./b", true},
      {"../evil.dll", false},
      {"a/../b.txt", false},
      {"a\\..\\b.txt", false},
      {"..", false},
      {"/etc/passwd", false},
      {"\\evil.dll", false},
      {"C:evil.dll", false},
      {"c:\\evil.dll", false},
      {"\\\\server\\share\\x", false},
      {"\\\\?\\C:\\x", false},
      {"//server/share", false},
      {"a/b..c/..d", true},
  };
  for (const auto& [name, safe] : cases) EXPECT_EQ(java::is_safe_archive_path(name), safe) << name;
}

TEST(RuntimeArchive, TarKeepsModesAndSkipsLinksAndEscapes) {
  test::TempDir dir;
  // The names cover a leading "./", backslash separators, and files such as jdk/lib/modules whose
  // parent folder has no entry of its own.
  test::write_archive(
      dir / "pkg.tar.gz",
      {ArchiveItem::folder("./jdk/"), ArchiveItem::file("./jdk/bin/java", "#!/bin/sh\n", 0755),
       ArchiveItem::file("jdk/lib/modules", "modules", 0644),
       ArchiveItem::file("jdk/legal/NOTICE", "notice", 0444), ArchiveItem::file("../evil", "x"),
       ArchiveItem::file("/tmp/quarn-evil", "x"), ArchiveItem::file("jdk/a/../escape", "x"),
       ArchiveItem::file("jdk\\conf\\net.properties", "p"), ArchiveItem::symlink("jdk/link", "/etc/passwd"),
       ArchiveItem::hardlink("jdk/hard", "jdk/lib/modules"), ArchiveItem::folder("jdk/empty/")});
  fs::create_directories(dir / "out");
  // The last argument picks the format: false for tar.gz, true for ZIP. Links and escaping names
  // are passed over without making the call fail.
  ASSERT_TRUE(java::extract_java_archive(dir / "pkg.tar.gz", dir / "out", false).ok());

  // No "jdk/a/" here: an entry that is skipped does not leave its parent folder behind either.
  EXPECT_EQ(tree(dir / "out"), (std::set<std::string>{"jdk/", "jdk/bin/", "jdk/bin/java", "jdk/lib/",
                                                      "jdk/lib/modules", "jdk/legal/", "jdk/legal/NOTICE",
                                                      "jdk/conf/", "jdk/conf/net.properties", "jdk/empty/"}));
  EXPECT_EQ(mode_of(dir / "out/jdk/bin/java"), 0755u);
  EXPECT_EQ(mode_of(dir / "out/jdk/lib/modules"), 0644u);
  EXPECT_EQ(mode_of(dir / "out/jdk/legal/NOTICE"), 0444u);
  EXPECT_EQ(read(dir / "out/jdk/lib/modules"), "modules");
  // "../evil" would land beside "out", where the listing above cannot see it.
  EXPECT_FALSE(fs::exists(dir / "evil"));
  EXPECT_FALSE(fs::exists("/tmp/quarn-evil"));
}

TEST(RuntimeArchive, ZipSkipsUnsafeNamesAndKeepsTheRest) {
  test::TempDir dir;
  const fs::path zip = dir / "pkg.zip";
  test::write_archive(
      zip,
      {ArchiveItem::file("../evil.dll", "x"), ArchiveItem::file("C:evil.dll", "x"),
       ArchiveItem::file("\\evil.dll", "x"), ArchiveItem::file("nul?name.txt", "x"),
       ArchiveItem::file("a/../b.txt", "x"), ArchiveItem::file("jdk/bin/java.exe", "exe", 0755),
       ArchiveItem::file("jdk\\lib\\tzdb.dat", "tz"), ArchiveItem::file("dup.txt", "first"),
       ArchiveItem::file("dup.txt", "second")},
      test::ArchiveFormat::Zip);
  // The explicit length 8 is needed because a plain literal would end at the NUL. It also equals
  // the length of "nul?name", which keeps the archive's offsets valid.
  replace_bytes(zip, "nul?name", std::string("nul\0name", 8));
  fs::create_directories(dir / "out");
  ASSERT_TRUE(java::extract_java_archive(zip, dir / "out", true).ok());

  // A name holding NUL ends at it (the reader's C strings), and stays inside the folder.
  std::set<std::string> got = tree(dir / "out");
  // Erasing an absent key does nothing, so the test holds whether or not a file called "nul" was
  // written.
  got.erase("nul");
  EXPECT_EQ(got, (std::set<std::string>{"jdk/", "jdk/bin/", "jdk/bin/java.exe", "jdk/lib/",
                                        "jdk/lib/tzdb.dat", "dup.txt"}));
  // With duplicate names the later entry overwrites the earlier one.
  EXPECT_EQ(read(dir / "out/dup.txt"), "second");
  EXPECT_EQ(mode_of(dir / "out/jdk/bin/java.exe") & 0111, 0111u);
  EXPECT_FALSE(fs::exists(dir / "evil.dll"));
}

TEST(RuntimeArchive, DamagedZipEntryStopsAfterTheEarlierOnes) {
  test::TempDir dir;
  const fs::path zip = dir / "pkg.zip";
  test::write_archive(
      zip, {ArchiveItem::file("one.txt", "first entry"), ArchiveItem::file("two.txt", "SECOND-ENTRY")},
      test::ArchiveFormat::Zip);
  // This works only while the writer stores the text uncompressed; otherwise the pattern would not
  // be found and the archive would stay intact.
  replace_bytes(zip, "SECOND-ENTRY", "SECOND-EXTRA");  // same length, wrong CRC
  fs::create_directories(dir / "out");
  auto r = java::extract_java_archive(zip, dir / "out", true);
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.error().starts_with("Error extrayendo archivo de Java: ")) << r.error();
  // A failed extraction is not rolled back: entries unpacked before the error remain in the
  // folder.
  EXPECT_EQ(read(dir / "out/one.txt"), "first entry");
}

TEST(RuntimeArchive, Failures) {
  test::TempDir dir;
  fs::create_directories(dir / "out");
  std::ofstream(dir / "not.gz") << "plain text, no gzip stream";
  test::write_archive(dir / "plain.tar", {ArchiveItem::file("a", "a")}, test::ArchiveFormat::Tar);
  // The lone byte E9 is not valid UTF-8, so the name is refused and the message shows U+FFFD (EF
  // BF BD) in its place.
  test::write_archive(dir / "latin1.tar.gz", {ArchiveItem::file("caf\xE9.txt", "x")},
                      test::ArchiveFormat::UstarGz);
  std::ofstream(dir / "not.zip") << "no zip here";
  // "a" is written as a file first, so the folder that "a/b" needs cannot be created.
  test::write_archive(dir / "file-in-the-way.tar.gz",
                      {ArchiveItem::file("a", "x"), ArchiveItem::file("a/b", "y")});

  // Each case pairs a file name and its ZIP flag with the start of the expected error. Only the
  // start is compared, as some messages go on with a detail that is not spelled out here.
  const std::pair<std::pair<const char*, bool>, std::string> cases[] = {
      {{"missing.tar.gz", false},
       "No se pudo abrir el archivo tar.gz de Java: el archivo o la carpeta no existe"},
      {{"missing.zip", true}, "No se pudo abrir el archivo ZIP de Java: el archivo o la carpeta no existe"},
      {{"not.gz", false}, "Entrada tar.gz inválida: "},
      {{"plain.tar", false}, "Entrada tar.gz inválida: no es un flujo gzip"},
      {{"latin1.tar.gz", false}, "Ruta tar.gz inválida: caf\xEF\xBF\xBD.txt"},
      {{"not.zip", true}, "Archivo ZIP de Java inválido: "},
      {{"file-in-the-way.tar.gz", false}, "No se pudo crear carpeta padre de Java: "},
  };
  for (const auto& [input, text] : cases) {
    auto r = java::extract_java_archive(dir / input.first, dir / "out", input.second);
    ASSERT_FALSE(r.ok()) << input.first;
    EXPECT_TRUE(r.error().starts_with(text)) << input.first << ": " << r.error();
  }
}

TEST(RuntimeArchive, EntryAndSizeCaps) {
  test::TempDir dir;
  test::write_archive(dir / "four.tar.gz", {ArchiveItem::file("a", "1234"), ArchiveItem::file("b", "1234"),
                                            ArchiveItem::file("c", "1234"), ArchiveItem::folder("d/")});
  fs::create_directories(dir / "out");
  java::ExtractLimits limits;
  // The folder counts as an entry too: three files and one folder make four, so a cap of 3 fails
  // and a cap of 4, being inclusive, passes.
  limits.max_entries = 3;
  EXPECT_EQ(java::extract_java_archive(dir / "four.tar.gz", dir / "out", false, limits).error(),
            "El paquete de Java tiene demasiadas entradas (más de 3).");
  limits.max_entries = 4;
  EXPECT_TRUE(java::extract_java_archive(dir / "four.tar.gz", dir / "out", false, limits).ok());
  // The cap applies to unpacked bytes: 12 MiB of one repeated letter shrinks to a small package,
  // yet still exceeds 11 MiB once unpacked.
  limits.max_bytes = 11 * 1024 * 1024;
  test::write_archive(dir / "big.tar.gz", {ArchiveItem::file("big", std::string(12 * 1024 * 1024, 'z'))});
  EXPECT_EQ(java::extract_java_archive(dir / "big.tar.gz", dir / "out", false, limits).error(),
            "El paquete de Java descomprimido supera el tamaño permitido (11 MiB).");
}

}  // namespace runtime_archive_test
