// What reaches the disk before an answer, and what a failing disk makes of a write.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include "base/file_error.h"
#include "platform/atomic_file.h"
#include "platform/durable.h"
#include "platform/unique_fd.h"
#include "support/failing_flushes.h"
#include "support/power_cut_disk.h"
#include "support/small_disk.h"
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

// Each kind of flush on `disk` holds while it takes writes; once `stop` made it take no more, each
// one of something written before fails. Answers what went otherwise ("" when nothing did).
std::string flushes_after_a_stop(const fs::path& disk, const std::function<std::string()>& stop) {
  const platform::DiskBarrier barrier(disk);
  const fs::path folder = disk / "instances/a/resourcepacks";
  fs::create_directories(folder);
  std::ofstream(folder / "old.zip") << "old";
  std::ofstream(folder / "new.zip.tmp") << std::string(1 << 20, 'p');
  const platform::UniqueFd old_file(::open((folder / "old.zip").c_str(), O_RDONLY | O_CLOEXEC));
  const platform::UniqueFd new_file(::open((folder / "new.zip.tmp").c_str(), O_RDONLY | O_CLOEXEC));
  struct Kind {
    std::string what;
    std::function<std::error_code()> before, after;
  } kinds[] = {
      {"file data", [&] { return platform::flush_file_data(old_file.get()); },
       [&] { return platform::flush_file_data(new_file.get()); }},
      {"folder", [&] { return platform::flush_folder(folder.parent_path()); },
       [&] { return platform::flush_folder(folder); }},
      {"disk", [&] { return barrier.flush(); }, [&] { return barrier.flush(); }},
  };
  std::string wrong;
  for (const Kind& kind : kinds)
    if (const std::error_code e = kind.before())
      wrong += kind.what + " before the stop: " + e.message() + "; ";
  std::ofstream(folder / "new.zip.tmp", std::ios::app) << "more bytes, never flushed";
  fs::rename(folder / "new.zip.tmp", folder / "new.zip");
  if (std::string failed = stop(); !failed.empty()) return wrong + "stopping the disk: " + failed;
  for (const Kind& kind : kinds)
    if (!kind.after()) wrong += kind.what + " after the stop: success; ";
  return wrong;
}

// A flush on a disk that has stopped taking writes vouches for nothing. The disk stops by ext4's
// own error, as on an I/O error: recent kernels then fail the flush themselves, earlier ones mark
// the whole file system read-only and answer it with success without writing a byte. Mounted
// again read-only, a disk is in that state on any kernel.
TEST(StoppedDisk, EveryKindOfFlushFails) {
  bool ran = false;
  {
    test::PowerCutDisk ext4(32);
    if (ext4.ready()) {
      ran = true;
      EXPECT_EQ(flushes_after_a_stop(ext4.path(), [&] { return ext4.stop(); }), "") << "ext4's error";
    }
  }
  {
    test::SmallDisk tmpfs(4 << 20);
    if (tmpfs.mounted()) {
      ran = true;
      const auto remount = [&] { return tmpfs.make_read_only() ? "" : std::string("remount refused"); };
      EXPECT_EQ(flushes_after_a_stop(tmpfs.path(), remount), "") << "mounted again read-only";
    }
  }
  if (!ran) GTEST_SKIP() << "no disk of the test's own (root and a private mount namespace are needed)";
}

}  // namespace durable_test
