#pragma once
// A FUSE file system for the tests of disks the kernel does not serve itself (a home on a network
// disk or a FUSE mount): bindfs, a passthrough over a folder of this disk, mounted over another
// folder in a mount namespace private to the calling thread, so that no other process sees it and
// nothing stays mounted whatever the test does. Such a file system lacks some calls the kernel's
// own have (a rename that refuses to replace, for one). Needs root, /dev/fuse and bindfs; elsewhere
// mounted() is false and why() says which, for a skip.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/private_mounts.h"

namespace quarn::test {

class FuseDisk {
 public:
  // `backing`'s files seen through `where`; both made when they are not there.
  FuseDisk(std::filesystem::path backing, std::filesystem::path where);
  ~FuseDisk();
  FuseDisk(const FuseDisk&) = delete;
  FuseDisk& operator=(const FuseDisk&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }
  const std::filesystem::path& path() const { return where_; }

 private:
  std::filesystem::path where_;
  std::optional<PrivateMounts> mounts_;
  pid_t server_ = -1;
  bool mounted_ = false;
  std::string why_;
};

}  // namespace quarn::test
