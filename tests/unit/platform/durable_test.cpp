// What reaches the disk before an answer, and what a failing disk makes of a write.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "base/file_error.h"
#include "platform/atomic_file.h"
#include "platform/durable.h"
#include "support/failing_flushes.h"
#include "support/temp_dir.h"

namespace durable_test {

using namespace quarn;
using platform::AtomicWriteFailure;
using platform::Flush;
using platform::FlushKind;
namespace fs = std::filesystem;

std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// A flush that fails is a write that failed: before the rename nothing changes and the temporary
// file goes; the folder's flush fails after the rename, which is then no success either. Retried,
// once the disk answers again, the same write goes through.
TEST(DurableWrite, AFlushThatFailsIsAWriteThatFailed) {
  const std::string cause = file_error_text(EIO);
  struct Case {
    FlushKind failing;
    Flush flush;
    std::optional<AtomicWriteFailure::Stage> stage;  // none: written
    std::string after;                               // what the target then holds
  } cases[] = {
      {FlushKind::FileData, Flush::Now, AtomicWriteFailure::Stage::WriteTemporary, "old"},
      {FlushKind::Folder, Flush::Now, AtomicWriteFailure::Stage::Rename, "new"},
      {FlushKind::Disk, Flush::Now, std::nullopt, "new"},
      // Left to the barrier of the bulk work that writes it.
      {FlushKind::FileData, Flush::AtBarrier, std::nullopt, "new"},
      {FlushKind::Folder, Flush::AtBarrier, std::nullopt, "new"},
  };
  for (const auto& c : cases) {
    const std::string what = "failing kind " + std::to_string(static_cast<int>(c.failing)) + ", flush " +
                             std::to_string(static_cast<int>(c.flush));
    test::TempDir dir;
    const fs::path target = dir / "accounts.json";
    ASSERT_FALSE(platform::write_file_atomic(target, "old", "accounts.first.tmp"));
    {
      const test::FailingFlushes failing(c.failing);
      const auto failure = platform::write_file_atomic(target, "new", "accounts.x.tmp", c.flush);
      ASSERT_EQ(failure.has_value(), c.stage.has_value()) << what;
      if (failure) {
        EXPECT_EQ(failure->stage, *c.stage) << what;
        EXPECT_EQ(failure->cause, cause) << what;
      }
    }
    EXPECT_EQ(platform::read_file(target), c.after) << what;
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"accounts.json"}) << what;
    EXPECT_FALSE(platform::write_file_atomic(target, "again", "accounts.y.tmp")) << what;
    EXPECT_EQ(platform::read_file(target), "again") << what;
  }
}

TEST(DurableFolders, MadeUpToTheFirstThatExistedOrRefusedInWords) {
  test::TempDir dir;
  EXPECT_FALSE(platform::create_folders_flushed(dir / "data/instances/abc/"));
  EXPECT_TRUE(fs::is_directory(dir / "data/instances/abc"));
  EXPECT_FALSE(platform::create_folders_flushed(dir / "data/instances/abc"));  // already there
  EXPECT_FALSE(platform::create_folders_flushed(dir / "data/instances/def"));

  std::ofstream(dir / "file") << "x";
  EXPECT_EQ(platform::create_folders_flushed(dir / "file/below/more"), std::errc::not_a_directory);
  EXPECT_EQ(platform::create_folders_flushed(dir / "file"), std::errc::file_exists);
  EXPECT_FALSE(fs::exists(dir / "file/below"));

  // A new name that cannot be flushed is no folder made: the caller answers the failure.
  const test::FailingFlushes failing(FlushKind::Folder);
  EXPECT_EQ(platform::create_folders_flushed(dir / "data/skins"), std::errc::io_error);
  EXPECT_FALSE(platform::create_folders_flushed(dir / "data/instances"));  // nothing new to flush
}

TEST(DiskBarrier, FlushesTheDiskOrSaysWhyNot) {
  test::TempDir dir;
  const platform::DiskBarrier disk(dir.path());
  std::ofstream(dir / "written") << "bytes";
  EXPECT_FALSE(disk.flush());

  const platform::DiskBarrier missing(dir / "missing");
  EXPECT_EQ(missing.flush(), std::errc::no_such_file_or_directory);

  const test::FailingFlushes failing(FlushKind::Disk);
  EXPECT_EQ(disk.flush(), std::errc::io_error);
  // A single file's flush is another matter.
  EXPECT_FALSE(platform::write_file_atomic(dir / "record.json", "{}", "record.tmp"));
}

}  // namespace durable_test
