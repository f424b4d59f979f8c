#pragma once
// A small file system of its own for the tests of full and read-only disks: a tmpfs of a given size
// (and, when asked, number of inodes) mounted over a folder in a mount namespace private to the
// calling thread, so that no other process sees it and nothing is left mounted whatever the test
// does. Going, it unmounts and puts the thread back into the namespace it came from. Needs root
// (CAP_SYS_ADMIN) and a root that is a mount (not so in a chroot); elsewhere mounted() is false and
// why() says which, for a skip.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "support/private_mounts.h"
#include "support/temp_dir.h"

namespace quarn::test {

class SmallDisk {
 public:
  // Over a fresh temporary folder of its own; `inodes` 0 leaves tmpfs's own count.
  explicit SmallDisk(std::size_t bytes = 256 << 10, std::size_t inodes = 0);
  // Over `where`, made when it is not there.
  SmallDisk(std::filesystem::path where, std::size_t bytes, std::size_t inodes);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }
  const std::filesystem::path& path() const { return where_; }
  std::filesystem::path operator/(const std::filesystem::path& rel) const { return where_ / rel; }

  // Takes every inode left with empty files in `filler` (a new folder on the disk), or every
  // block left with one file there. Answers whether the disk then refuses more (ENOSPC).
  bool use_up_inodes(const std::filesystem::path& filler);
  bool use_up_blocks(const std::filesystem::path& filler);
  // Every block left, taken in a folder of its own on the disk.
  bool fill() { return use_up_blocks(where_ / ".filler"); }
  // Mounts it again read-only; false when that was refused.
  bool make_read_only();

 private:
  void mount(std::size_t bytes, std::size_t inodes);

  std::optional<TempDir> own_folder_;
  std::filesystem::path where_;
  std::optional<PrivateMounts> mounts_;
  bool mounted_ = false;
  std::string why_;
};

}  // namespace quarn::test
