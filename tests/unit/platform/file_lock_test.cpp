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

TEST(FileLock, OneHolderAtATimeUntilTheFirstLetsGo) {
  test::TempDir dir;
  fs::create_directory(dir / "folder");
  for (const auto& [path, target] : {std::pair{dir / "made.lock", FileLock::Target::CreatedFile},
                                     std::pair{dir / "folder", FileLock::Target::Folder}}) {
    std::error_code ec;
    std::optional<FileLock> first = FileLock::take(path, target, FileLock::Wait::No, ec);
    ASSERT_TRUE(first->held()) << path << ": " << ec.message();
    EXPECT_GE(first->fd(), 0);

    const FileLock second = FileLock::take(path, target, FileLock::Wait::No, ec);
    EXPECT_FALSE(second.held()) << path;
    EXPECT_TRUE(platform::held_elsewhere(ec)) << path << ": " << ec.message();
    EXPECT_EQ(second.fd(), -1);

    first.reset();
    const FileLock third = FileLock::take(path, target, FileLock::Wait::Yes, ec);
    EXPECT_TRUE(third.held()) << path << ": " << ec.message();
  }
}

TEST(FileLock, AMissingTargetOrALinkIsNoLock) {
  test::TempDir dir;
  fs::create_directory(dir / "real");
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
    std::error_code ec;
    const FileLock lock = FileLock::take(c.path, c.target, FileLock::Wait::No, ec);
    EXPECT_FALSE(lock.held()) << c.path;
    EXPECT_EQ(ec, c.error) << c.path << ": " << ec.message();
    EXPECT_FALSE(platform::held_elsewhere(ec)) << c.path;
  }
  EXPECT_FALSE(fs::exists(dir / "elsewhere.lock")) << "a link is never followed to make its target";
}

}  // namespace file_lock_test
