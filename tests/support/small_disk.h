#pragma once
// A disk of its own for the tests of full and read-only disks: a small tmpfs mounted over a fresh
// folder for the life of the object. Mounting needs root (tests run as root); where it is not
// permitted, mounted() is false and the test skips. The mount is made in a mount namespace of the
// test process's own where it can be, so that even a test that dies leaves no mount behind; it is
// undone at the end in any case.
#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace quarn::test {

class SmallDisk {
 public:
  // `options`: tmpfs mount options, e.g. "size=256k".
  explicit SmallDisk(const std::string& options = "size=256k");
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  const std::filesystem::path& path() const { return folder_.path(); }
  std::filesystem::path operator/(const std::filesystem::path& rel) const { return folder_ / rel; }

  // Takes every free block with one file; false when the disk did not fill.
  bool fill();
  // Mounts it again read-only; false when that was refused.
  bool make_read_only();

 private:
  TempDir folder_;
  bool mounted_ = false;
};

}  // namespace quarn::test
