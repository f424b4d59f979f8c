/*
 * Checks file replacement through a temporary name, whole-file reads with an optional size limit,
 * and the form of generated UUIDs. The file tests each work in a temporary folder of their own and
 * use write_file_atomic to set up what read_file then reads. A write answers its failure, so a
 * false result means success, while a read answers the content and puts the cause of a failure
 * into an optional out parameter. The causes are compared as exact Spanish texts.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <set>

#include "platform/atomic_file.h"
#include "platform/uuid.h"
#include "support/temp_dir.h"

namespace atomic_file_test {

using namespace quarn;

TEST(AtomicFile, ReplacesWholeOrLeavesTheTargetAlone) {
  test::TempDir dir;
  auto target = dir / "instance.json";
  ASSERT_FALSE(platform::write_file_atomic(target, "first", platform::temp_name("instance-", ".tmp")));
  ASSERT_FALSE(platform::write_file_atomic(target, "second", platform::temp_name("instance-", ".tmp")));
  EXPECT_EQ(platform::read_file(target), "second");

  // A directory where the file should go: the rename fails, the temporary file is gone.
  auto blocked = dir / "blocked";
  // The inner folder keeps the target from being empty, and it is checked afterwards to show that
  // the failed write left it alone.
  std::filesystem::create_directories(blocked / "inner");
  auto failure = platform::write_file_atomic(blocked, "x", "blocked-tmp");
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->stage, platform::AtomicWriteFailure::Stage::Rename);
  EXPECT_EQ(failure->cause, "es una carpeta");
  EXPECT_FALSE(std::filesystem::exists(dir / "blocked-tmp"));
  EXPECT_TRUE(std::filesystem::is_directory(blocked / "inner"));

  // A missing folder: the temporary file cannot be written.
  failure = platform::write_file_atomic(dir / "missing" / "x.json", "x", "x.tmp");
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->stage, platform::AtomicWriteFailure::Stage::WriteTemporary);
  EXPECT_EQ(failure->cause, "el archivo o la carpeta no existe");
  // Only instance.json and blocked remain, so none of the four writes left a temporary file
  // behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

TEST(ReadFile, ReadsWholeFilesAndFailsOnWhatIsNotOne) {
  test::TempDir dir;
  std::string big(300 * 1024, 'q');
  ASSERT_FALSE(platform::write_file_atomic(dir / "big.bin", big, "big.tmp"));
  EXPECT_EQ(platform::read_file(dir / "big.bin"), big);
  ASSERT_FALSE(platform::write_file_atomic(dir / "empty", "", "empty.tmp"));
  // An empty file reads as empty text, which is distinct from the empty optional of a failed read.
  EXPECT_EQ(platform::read_file(dir / "empty"), "");

  // A FIFO would make a blocking open wait for a writer; it is refused by its type instead.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  // A sparse file far larger than the limit is refused by its size, before anything is read.
  ASSERT_FALSE(platform::write_file_atomic(dir / "sparse", "", "sparse.tmp"));
  // The ull suffix matters: 3 << 30 does not fit in a 32-bit int.
  std::filesystem::resize_file(dir / "sparse", 3ull << 30);

  struct Case {
    std::filesystem::path path;
    std::uintmax_t max_bytes;
    std::string cause;
  } cases[] = {
      {dir / "missing", UINTMAX_MAX, "el archivo o la carpeta no existe"},
      {dir.path(), UINTMAX_MAX, "es una carpeta"},
      {dir / "fifo", UINTMAX_MAX, "no es un archivo normal"},
      {dir / "sparse", 2'097'152, "el archivo supera el tamaño permitido"},
      {dir / "big.bin", big.size() - 1, "el archivo supera el tamaño permitido"},
  };
  for (const auto& c : cases) {
    // Declared inside the loop so that a cause from one row cannot satisfy the next.
    std::string error;
    EXPECT_FALSE(platform::read_file(c.path, &error, c.max_bytes)) << c.path;
    EXPECT_EQ(error, c.cause) << c.path;
  }
  // The limit is inclusive: 307200 bytes pass with a limit of 307200, and the table refused them
  // at 307199. The error pointer may be null.
  EXPECT_EQ(platform::read_file(dir / "big.bin", nullptr, big.size()), big);
}

TEST(Uuid, IsRandomVersionFourInCanonicalForm) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    auto u = platform::new_uuid_v4();
    ASSERT_TRUE(platform::is_canonical_uuid(u)) << u;
    // Index 14 opens the third group (8 + 1 + 4 + 1) and holds the version; index 19 opens the
    // fourth, where the variant bits 10xx allow only 8, 9, a or b.
    EXPECT_EQ(u[14], '4');
    EXPECT_NE(std::string("89ab").find(u[19]), std::string::npos);
    seen.insert(u);
  }
  EXPECT_EQ(seen.size(), 200u);
  // In turn: empty, upper case, no hyphens, a letter that is not hexadecimal, and one character
  // too many.
  for (auto bad : {"", "6F9619FF-8B86-D011-B42D-00C04FC964FF", "6f9619ff8b86d011b42d00c04fc964ff",
                   "6f9619ff-8b86-d011-b42d-00c04fc964fg", "6f9619ff-8b86-d011-b42d-00c04fc964ff0"})
    EXPECT_FALSE(platform::is_canonical_uuid(bad)) << bad;
}

}  // namespace atomic_file_test
