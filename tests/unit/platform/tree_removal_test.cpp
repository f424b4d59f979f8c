/*
 * Exercises removal that works through open folder descriptors: emptying a folder, removing one
 * entry by name, and removing the emptied folder itself. The steps run in order on one tree, and
 * the same descriptor stays open throughout, even while the folder is renamed. The closing part
 * needs a small disk mounted inside the folder and is skipped where that cannot be done.
 */
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/tree_removal.h"
#include "platform/unique_fd.h"
#include "support/fifo.h"
#include "support/small_disk.h"
#include "support/temp_dir.h"

namespace tree_removal_test {

using namespace quarn;
namespace fs = std::filesystem;

namespace {

void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// With O_NOFOLLOW a link as the last part of the path makes open fail. The resulting -1 gives an
// empty UniqueFd, which the test asserts against before using the first one.
platform::UniqueFd open_folder(const fs::path& path) {
  return platform::UniqueFd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Counts files and folders at every depth. Links to folders are counted but not entered, which is
// the iterator's default.
std::size_t entries_under(const fs::path& dir) {
  return static_cast<std::size_t>(
      std::distance(fs::recursive_directory_iterator(dir), fs::recursive_directory_iterator()));
}

}  // namespace

// Everything in the folder goes, links as links: what they lead to stays, and so does a folder of
// another file system mounted inside.
TEST(TreeRemoval, EverythingGoesButWhatLinksLeadTo) {
  test::TempDir dir;
  const fs::path folder = dir / "instance";
  const fs::path outside = dir / "outside";
  write(outside / "keep.txt", "not ours");
  write(outside / "deep" / "keep.txt", "not ours");
  write(folder / "saves" / "world" / "region" / "r.0.0.mca", "ours");
  write(folder / "options.txt", "ours");
  fs::create_directory_symlink(outside, folder / "saves" / "linked");
  fs::create_symlink(outside / "keep.txt", folder / "linked.txt");
  fs::create_symlink(dir / "gone", folder / "dangling");
  test::make_fifo(folder / "mods" / "pipe");
  fs::path nested = folder / "nested";
  for (int level = 0; level < 40; ++level) nested /= "d";
  write(nested / "bottom.txt", "ours");

  const platform::UniqueFd held = open_folder(folder);
  ASSERT_TRUE(held);
  EXPECT_FALSE(platform::empty_folder(held.get()));
  EXPECT_TRUE(fs::is_empty(folder));
  // The three are keep.txt, deep and deep/keep.txt; fewer would mean that removal had gone through
  // a link.
  EXPECT_EQ(entries_under(outside), 3u);

  write(folder / "again" / "file.txt", "ours");
  EXPECT_FALSE(platform::remove_entry(held.get(), "again"));
  // A name that is not there counts as already removed, so no error comes back.
  EXPECT_FALSE(platform::remove_entry(held.get(), "missing"));
  EXPECT_TRUE(fs::is_empty(folder));

  // Emptied and still where it was opened: removed; something else under its name: left.
  const platform::UniqueFd parent = open_folder(dir.path());
  // The descriptor follows the folder to its new name, while "instance" now names a fresh folder.
  // Removal by the old name must therefore fail with ESTALE, and by the new name succeed.
  fs::rename(folder, dir / "moved");
  fs::create_directory(folder);
  EXPECT_EQ(platform::remove_emptied_folder(parent.get(), "instance", held.get()).value(), ESTALE);
  EXPECT_TRUE(fs::exists(folder));
  EXPECT_FALSE(platform::remove_emptied_folder(parent.get(), "moved", held.get()));
  EXPECT_FALSE(fs::exists(dir / "moved"));

  // A file system mounted inside is another disk's: it is not entered.
  write(folder / "mounted" / "placeholder", "");
  test::SmallDisk disk(folder / "mounted", 1 << 20, 64);
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  // Written after mounting, so the file lies on the mounted disk and not in the folder underneath
  // it.
  write(folder / "mounted" / "theirs.txt", "not ours");
  const platform::UniqueFd with_mount = open_folder(folder);
  EXPECT_EQ(platform::empty_folder(with_mount.get()), std::errc::cross_device_link);
  EXPECT_TRUE(fs::exists(folder / "mounted" / "theirs.txt"));
}

}  // namespace tree_removal_test
