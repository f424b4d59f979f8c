#pragma once
// A small file system of its own for the tests of a full disk: a tmpfs of a given size and number
// of inodes, mounted over a folder in a mount namespace private to the calling thread, so that no
// other process sees it and nothing is left mounted whatever the test does. Going, it unmounts
// and puts the thread back into the namespace it came from. Needs root (CAP_SYS_ADMIN); where
// mounting is not permitted, mounted() is false and why() says so, for a skip.
#include <cstddef>
#include <filesystem>
#include <string>

namespace quarn::test {

class SmallDisk {
 public:
  SmallDisk(std::filesystem::path where, std::size_t bytes, std::size_t inodes);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }

  // Takes every inode left with empty files in `filler` (a new folder on the disk), or every
  // block left with one file there. Answers whether the disk then refuses a new file (ENOSPC).
  bool use_up_inodes(const std::filesystem::path& filler);
  bool use_up_blocks(const std::filesystem::path& filler);

 private:
  std::filesystem::path where_;
  int home_namespace_ = -1;
  bool mounted_ = false;
  std::string why_;
};

}  // namespace quarn::test
