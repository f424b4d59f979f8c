/*
 * Checks reading, status, removal and folder opening below a base folder when links, odd file
 * types or escaping paths are in the way. Each test builds a small tree in a temporary folder and
 * walks a table of base and relative paths with the expected outcome. The first test walks its
 * table twice, for reading and then for removal, and removes its one readable file last, since the
 * reads need it. Refused removals must also leave links and the files behind them in place.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/no_links.h"
#include "support/fifo.h"
#include "support/temp_dir.h"

namespace no_links_test {

using namespace quarn;
namespace fs = std::filesystem;

namespace {

// The stream is a temporary, so it is flushed and closed at the end of its statement and the file
// is complete before the caller goes on.
void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::string read(const fs::path& path) {
  std::ostringstream out;
  // A file that cannot be opened inserts nothing, so it reads as an empty string and not as an
  // error.
  out << std::ifstream(path, std::ios::binary).rdbuf();
  return out.str();
}

}  // namespace

TEST(NoLinks, OnlyRegularFilesReachedThroughRealFoldersAreReadOrRemoved) {
  test::TempDir dir;
  const fs::path folder = dir / "instance";
  const fs::path outside = dir / "outside";
  write(outside / "secret.txt", "secreto");
  write(folder / "shots" / "own.png", "propia");
  fs::create_symlink(outside / "secret.txt", folder / "shots" / "link.png");
  fs::create_directory_symlink(outside, folder / "linked");
  fs::create_directories(folder / "shots" / "folder.png");
  test::make_fifo(folder / "shots" / "fifo.png");
  fs::create_directory_symlink(folder, dir / "linked-instance");

  // One row passes an absolute path as the relative one. Joining with the path operator/ would
  // drop the base and land in the outside folder, so the functions have to refuse it themselves.
  const struct {
    fs::path base, relative;
    bool readable;
  } cases[] = {
      {folder, "shots/own.png", true},
      {folder, "shots/link.png", false},                  // the file a link
      {folder, "linked/secret.txt", false},               // a folder on the way a link
      {dir / "linked-instance", "shots/own.png", false},  // the folder itself a link
      {folder, "shots/../../outside/secret.txt", false},
      {folder, outside / "secret.txt", false},  // not below the folder
      {folder, "shots/folder.png", false},
      {folder, "shots/fifo.png", false},  // never opened: it would not answer
      {folder, "shots/missing.png", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.base.filename().string() + " / " + c.relative.string());
    std::string error;
    const auto bytes = platform::read_file_without_links(c.base, c.relative, &error);
    EXPECT_EQ(bytes.has_value(), c.readable) << error;
    if (!c.readable) {
      EXPECT_FALSE(error.empty());
    }
    std::error_code ec;
    const auto st = platform::status_without_links(c.base, c.relative, ec);
    // Status is asserted just for the readable row, because a refused row may still have one: a
    // link as the last part is described, as the check after the loop shows.
    if (c.readable) {
      EXPECT_TRUE(st && S_ISREG(st->st_mode));
    }
  }
  std::error_code ec;
  // The status is that of the link itself and not of the text file it leads to, which lets a
  // caller tell a link from a missing file.
  const auto link = platform::status_without_links(folder, "shots/link.png", ec);
  ASSERT_TRUE(link);
  EXPECT_TRUE(S_ISLNK(link->st_mode));

  // Removal: what is no regular file reached that way answers false and stays.
  for (const auto& c : cases) {
    if (c.readable) continue;
    SCOPED_TRACE(c.relative.string());
    EXPECT_FALSE(platform::remove_file_without_links(c.base, c.relative, ec));
    // False with a clear error code means there was no such regular file to remove. That covers
    // the missing name, the folder and the FIFO as well as the links.
    EXPECT_FALSE(ec) << ec.message();
  }
  EXPECT_TRUE(fs::is_symlink(folder / "shots" / "link.png"));
  EXPECT_EQ(read(outside / "secret.txt"), "secreto");
  EXPECT_TRUE(platform::remove_file_without_links(folder, "shots/own.png", ec));
  EXPECT_FALSE(fs::exists(folder / "shots" / "own.png"));
  EXPECT_FALSE(platform::remove_file_without_links(folder, "shots/own.png", ec));
}

TEST(NoLinks, OnlyRealFoldersReachedThroughRealFoldersAreOpenedAsFolders) {
  test::TempDir dir;
  const fs::path folder = dir / "instance";
  write(folder / "mods" / "a.jar", "x");
  fs::create_directories(dir / "outside");
  fs::create_directory_symlink(dir / "outside", folder / "linked");
  fs::create_directory_symlink(folder, dir / "linked-instance");

  // An empty relative path stands for the base itself. "mods/.." is refused even though it would
  // resolve to the base, which the first row opens.
  const struct {
    fs::path base, relative;
    bool opens;
  } cases[] = {
      {folder, "", true},
      {folder, "mods", true},
      {folder, "linked", false},                 // the folder a link
      {dir / "linked-instance", "", false},      // the base itself a link
      {dir / "linked-instance", "mods", false},  // likewise, on the way
      {folder, "mods/a.jar", false},             // no folder
      {folder, "missing", false},
      {folder, "mods/..", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.base.filename().string() + " / " + c.relative.string());
    std::error_code ec;
    const platform::UniqueFd at = platform::open_folder_without_links(c.base, c.relative, ec);
    EXPECT_EQ(static_cast<bool>(at), c.opens);
    // The error code is set exactly when no descriptor comes back, so a caller may test either
    // one.
    EXPECT_EQ(static_cast<bool>(ec), !c.opens);
  }
}

}  // namespace no_links_test
