/*
 * Enters a private mount namespace, mounts a tmpfs over the chosen folder and can then exhaust it
 * or turn it read-only. Both constructors settle where_ before calling mount(), which uses it as
 * the mount point. A refused namespace or mount does not throw: mounted_ stays false and why_
 * holds the reason, so callers look at mounted() first.
 */
#include "support/small_disk.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace quarn::test {

namespace fs = std::filesystem;

SmallDisk::SmallDisk(std::size_t bytes, std::size_t inodes) : own_folder_(std::in_place) {
  where_ = own_folder_->path();
  mount(bytes, inodes);
}

SmallDisk::SmallDisk(fs::path where, std::size_t bytes, std::size_t inodes) : where_(std::move(where)) {
  fs::create_directories(where_);
  mount(bytes, inodes);
}

void SmallDisk::mount(std::size_t bytes, std::size_t inodes) {
  std::string options = "size=" + std::to_string(bytes);
  if (inodes > 0) options += ",nr_inodes=" + std::to_string(inodes);
  // Entered first, since a tmpfs mounted earlier would land in the namespace the thread came from.
  mounts_.emplace();
  if (!mounts_->entered()) {
    why_ = mounts_->why();
    return;
  }
  mounted_ = ::mount("tmpfs", where_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
  if (!mounted_) why_ = std::string("mount -t tmpfs: ") + std::strerror(errno);
}

SmallDisk::~SmallDisk() {
  // Unmounted before the namespace (mounts_) is left.
  if (mounted_) ::umount2(where_.c_str(), MNT_DETACH);
}

bool SmallDisk::use_up_inodes(const fs::path& filler) {
  fs::create_directories(filler);
  for (int i = 0;; ++i) {
    const int fd =
        ::open((filler / std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    // Only ENOSPC counts as success; a name already there (EEXIST, from O_EXCL) or another error
    // gives false.
    if (fd < 0) return errno == ENOSPC;
    ::close(fd);
  }
}

bool SmallDisk::use_up_blocks(const fs::path& filler) {
  fs::create_directories(filler);
  const int fd = ::open((filler / "blocks").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const std::vector<char> chunk(64 * 1024, 'x');
  std::size_t piece = chunk.size();
  bool full = false;
  while (piece > 0) {
    const ssize_t wrote = ::write(fd, chunk.data(), piece);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0 && errno != ENOSPC) break;
    // A refused 64 KiB write is retried at 32 KiB, then 16, down to 1 byte; halving that gives 0
    // and ends the loop.
    if (wrote <= 0) {
      // The last blocks, a smaller piece at a time.
      full = true;
      piece /= 2;
    }
  }
  ::close(fd);
  return full && piece == 0;
}

bool SmallDisk::make_read_only() {
  return ::mount(nullptr, where_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

}  // namespace quarn::test
