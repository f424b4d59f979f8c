// The one file lock: exclusive between two holders even in one process, released with its
// object, never taken through a link, and telling a lock held elsewhere from a missing target.
#include "platform/file_lock.h"

#include <gtest/gtest.h>

#include <optional>

#include "support/temp_dir.h"

namespace file_lock_test {

using namespace quarn;
using platform::FileLock;
namespace fs = std::filesystem;

// The same sequence runs for a lock file that take() has to create and for a folder that already
// exists, so both kinds of target are held to the same rules.
TEST(FileLock, OneHolderAtATimeUntilTheFirstLetsGo) {
  test::TempDir dir;
  fs::create_directory(dir / "folder");
  for (const auto& [path, target] : {std::pair{dir / "made.lock", FileLock::Target::CreatedFile},
                                     std::pair{dir / "folder", FileLock::Target::Folder}}) {
    platform::LockResult taken = FileLock::take(path, target, FileLock::Wait::No);
    ASSERT_TRUE(taken) << path << ": " << taken.error().message();
    EXPECT_FALSE(taken.error()) << path;
    // Moving the lock out leaves the result usable but holding nothing, and the optional lets the
    // test end the lock at a chosen point instead of at the end of the scope.
    std::optional<FileLock> first = std::move(*taken);
    EXPECT_TRUE(first->held()) << path;
    EXPECT_GE(first->fd(), 0);
    EXPECT_FALSE(taken->held()) << "the lock went with the move";

    const platform::LockResult second = FileLock::take(path, target, FileLock::Wait::No);
    EXPECT_FALSE(second) << path;
    EXPECT_TRUE(second.held_elsewhere()) << path << ": " << second.error().message();
    EXPECT_EQ(second->fd(), -1);

    // The first lock has to go before the next call, which uses Wait::Yes: with the lock still
    // held by this same thread, nobody would be left to release it.
    first.reset();
    const platform::LockResult third = FileLock::take(path, target, FileLock::Wait::Yes);
    EXPECT_TRUE(third) << path << ": " << third.error().message();
  }
}

TEST(FileLock, AMissingTargetOrALinkIsNoLock) {
  test::TempDir dir;
  fs::create_directory(dir / "real");
  // The link points at a name that does not exist, so following it while creating would make
  // elsewhere.lock, which the last check of the test looks for.
  fs::create_symlink(dir / "elsewhere.lock", dir / "link.lock");
  fs::create_directory_symlink(dir / "real", dir / "folder-link");
  struct Case {
    fs::path path;
    FileLock::Target target;
    std::errc error;
  } cases[] = {
      {dir / "absent.lock", FileLock::Target::ExistingFile, std::errc::no_such_file_or_directory},
      {dir / "absent", FileLock::Target::Folder, std::errc::no_such_file_or_directory},
      {dir / "link.lock", FileLock::Target::CreatedFile, std::errc::too_many_symbolic_link_levels},
      // A link where a folder is asked for is no folder.
      {dir / "folder-link", FileLock::Target::Folder, std::errc::not_a_directory},
  };
  for (const auto& c : cases) {
    const platform::LockResult lock = FileLock::take(c.path, c.target, FileLock::Wait::No);
    EXPECT_FALSE(lock) << c.path;
    // The arrow is used on a failed result here, so a refusal still has to give a lock object that
    // can be asked and answers that it is not held.
    EXPECT_FALSE(lock->held()) << c.path;
    EXPECT_EQ(lock.error(), c.error) << c.path << ": " << lock.error().message();
    EXPECT_FALSE(lock.held_elsewhere()) << c.path;
  }
  EXPECT_FALSE(fs::exists(dir / "elsewhere.lock")) << "a link is never followed to make its target";
}

}  // namespace file_lock_test
