/*
 * Checks which entries of a jar count as native libraries and how they are unpacked into one flat
 * folder. The tests write small archives into a temporary folder, pass them to extract_natives as
 * an ordered list of jar path and excluded prefixes, and then compare the files on disk or the
 * exact error text. The order matters, since a later jar overwrites a file of the same name.
 * Limits on entries and bytes, bad entry names and things that are not archives must end in an
 * error result.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "install/natives.h"
#include "support/fifo.h"
#include "support/temp_dir.h"
#include "unit/install/zip_writer.h"

namespace natives_test {

using namespace quarn::install;
using quarn::test::TempDir;
using quarn::test::write_zip;
namespace fs = std::filesystem;

namespace {

// Lists everything below `dir` by relative path, folders included, so an exact comparison also
// proves that no subfolder was made. A missing folder gives an empty set, just like an empty one.
std::set<std::string> listing(const fs::path& dir) {
  std::set<std::string> names;
  if (!fs::exists(dir)) return names;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    names.insert(fs::relative(e.path(), dir).string());
  return names;
}

// Binary mode keeps the bytes as they are. A file that cannot be opened reads as empty text.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

TEST(NativeEntryFilter, Table) {
  struct Case {
    const char* name;
    std::vector<std::string> exclude;
    bool kept;
  };
  // The ending must be .dll, .so or .dylib in lower case, so `.DLL` and `.so.1` fail. META-INF is
  // refused even with an empty exclude list. Exclusions are plain string prefixes: "" matches
  // every name, and "x" matches `x/liba.so` without needing a slash.
  const Case cases[] = {
      {"windows/x64/lwjgl.dll", {}, true},
      {"liblwjgl.so", {}, true},
      {"libfoo.dylib", {}, true},
      {"lib/foo.DLL", {}, false},
      {"libfoo.so.1", {}, false},
      {"META-INF/MANIFEST.MF", {}, false},
      {"META-INF/native.so", {}, false},
      {"natives/", {}, false},
      {"natives\\", {}, false},
      {"org/lwjgl/Sys.class", {}, false},
      {"linux/liba.so", {"linux/"}, false},
      {"linux/liba.so", {"META-INF/"}, true},
      {"liba.so", {""}, false},
      {"x/liba.so", {"y/", "x"}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_native_entry(c.name, c.exclude), c.kept) << c.name;
}

// Folders inside the jar are dropped, so x/a.so and x/deep/b.so become a.so and b.so side by side.
TEST(ExtractNatives, KeepsNativesFlatAndLaterJarsWin) {
  TempDir dir;
  write_zip(dir / "a.jar", {{"META-INF/", ""},
                            {"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n"},
                            {"x/", ""},
                            {"x/a.so", "from a"},
                            {"x/deep/b.so", "b"},
                            {"skip/c.so", "c"},
                            {"Readme.txt", "r"}});
  write_zip(dir / "b.jar", {{"y/a.so", "from b"}});
  fs::path natives = dir / "natives";
  // The missing jar stands between two real ones to show that it is skipped and the jars after it
  // are still unpacked.
  auto r =
      extract_natives(natives, {{dir / "a.jar", {"skip/"}}, {dir / "missing.jar", {}}, {dir / "b.jar", {}}});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(listing(natives), (std::set<std::string>{"a.so", "b.so"}));
  // Both jars hold an a.so; the text shows that the second overwrote the first.
  EXPECT_EQ(slurp(natives / "a.so"), "from b");
}

TEST(ExtractNatives, NamesBeyondAsciiAreKept) {
  // Jars name their entries in UTF-8; a process in the plain C locale must still see them.
  TempDir dir;
  write_zip(dir / "utf8.jar", {{"x/lib\u00f1.so", "n"}, {"lib\u00e9t\u00e9.dll", "e"}}, true);
  auto r = extract_natives(dir / "natives", {{dir / "utf8.jar", {}}});
  ASSERT_TRUE(r.ok()) << r.error();
  // Names are compared byte for byte, so a letter stored as a plain n plus a combining tilde would
  // not match.
  EXPECT_EQ(listing(dir / "natives"), (std::set<std::string>{"lib\u00f1.so", "lib\u00e9t\u00e9.dll"}));
  EXPECT_EQ(slurp(dir / "natives" / "lib\u00f1.so"), "n");
}

TEST(ExtractNatives, OnlyMissingJarsCreateNoFolder) {
  TempDir dir;
  auto r = extract_natives(dir / "natives", {{dir / "gone.jar", {}}});
  ASSERT_TRUE(r.ok()) << r.error();
  // Asks for the folder itself, because listing() could not tell a missing folder from an empty
  // one.
  EXPECT_FALSE(fs::exists(dir / "natives"));
}

TEST(ExtractNatives, EntryCountLimitIsCheckedBeforeAnyFileIsWritten) {
  TempDir dir;
  std::vector<quarn::test::ZipEntry> entries;
  // The names must differ: output is flat, so repeated names would overwrite each other and the
  // count below would fall short of 2000.
  for (int i = 0; i < 2000; ++i) entries.push_back({"n" + std::to_string(i) + ".so", "x"});
  write_zip(dir / "full.jar", entries);
  // full.jar is already written, so this entry goes only into the second archive: 2000 entries
  // pass, 2001 are refused.
  entries.push_back({"one-more.so", "x"});
  write_zip(dir / "over.jar", entries);

  auto ok = extract_natives(dir / "ok", {{dir / "full.jar", {}}});
  ASSERT_TRUE(ok.ok()) << ok.error();
  EXPECT_EQ(listing(dir / "ok").size(), 2000u);

  auto refused = extract_natives(dir / "refused", {{dir / "over.jar", {}}});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "El paquete de nativos supera el límite de archivos permitidos.");
  // Had the entries been counted while unpacking, the first 2000 files would be here.
  EXPECT_TRUE(listing(dir / "refused").empty());
}

// The sums sit on either side of the limit: 30000 + 10000 = 40000 is accepted, 30000 + 10001 =
// 40001 is refused.
TEST(ExtractNatives, ByteLimitCountsPerJar) {
  TempDir dir;
  // 40000 bytes spans three read chunks, so the limit is checked across chunks and entries.
  write_zip(dir / "exact.jar", {{"a.so", std::string(30000, 'a')}, {"b.so", std::string(10000, 'b')}});
  write_zip(dir / "over.jar", {{"a.so", std::string(30000, 'a')}, {"b.so", std::string(10001, 'b')}});
  // A lowered byte limit keeps the test archives small; the other limits stay at their defaults.
  NativesLimits limits;
  limits.max_bytes_per_jar = 40000;

  // Two jars at the limit each: the count starts again for the second.
  auto ok = extract_natives(dir / "ok", {{dir / "exact.jar", {}}, {dir / "exact.jar", {}}}, limits);
  ASSERT_TRUE(ok.ok()) << ok.error();
  EXPECT_EQ(fs::file_size(dir / "ok" / "b.so"), 10000u);

  auto refused = extract_natives(dir / "refused", {{dir / "over.jar", {}}}, limits);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Límite de extracción de nativos superado (protección zip-bomb).");
}

TEST(ExtractNatives, RefusesUnsafeNamesAndBrokenJars) {
  TempDir dir;
  write_zip(dir / "evil.jar", {{"good.so", "g"}, {"../evil.so", "e"}});
  // Each call in this test gets its own target folder, so nothing left by one can affect the next.
  auto evil = extract_natives(dir / "natives", {{dir / "evil.jar", {}}});
  ASSERT_FALSE(evil.ok());
  // The output is flat, yet the name is not quietly cut down to evil.so: the `..` segment refuses
  // the whole call, and the error quotes the entry.
  EXPECT_EQ(evil.error(), "Segmento de ruta no permitido: ../evil.so");
  // This is where ../evil.so would land when resolved from the natives folder.
  EXPECT_FALSE(fs::exists(dir / "evil.so"));

  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // jar is opened.
  std::ofstream(dir / "text.jar") << "this is not a zip archive";
  auto broken = extract_natives(dir / "natives2", {{dir / "text.jar", {}}});
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error().rfind("Archivo nativo corrupto: ", 0), 0u) << broken.error();

  // A folder does exist at the path, so it must be reported and not skipped as a missing jar is.
  fs::create_directories(dir / "folder.jar");
  auto folder = extract_natives(dir / "natives3", {{dir / "folder.jar", {}}});
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error(), "No se pudo abrir nativo: es una carpeta");

  // A FIFO in a jar's place is refused by its type; opening it to read would wait for a writer.
  quarn::test::make_fifo(dir / "pipe.jar");
  auto piped = quarn::test::without_waiting_on(dir / "pipe.jar", [&] {
    return extract_natives(dir / "natives4", {{dir / "pipe.jar", {}}});
  });
  ASSERT_FALSE(piped.ok());
  EXPECT_EQ(piped.error(), "No se pudo abrir nativo: no es un archivo normal");
}

}  // namespace natives_test
