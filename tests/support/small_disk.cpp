#include "support/small_disk.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace quarn::test {

namespace {

// Once per process: a mount namespace of its own whose mounts do not reach the machine's. Refused
// in a process that already runs threads; the mounts are then the machine's, undone at the end.
void use_own_mount_namespace() {
  static const bool own =
      ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  (void)own;
}

}  // namespace

SmallDisk::SmallDisk(const std::string& options) {
  use_own_mount_namespace();
  mounted_ = ::mount("quarn-test", folder_.path().c_str(), "tmpfs", 0, options.c_str()) == 0;
}

SmallDisk::~SmallDisk() {
  if (mounted_) ::umount2(folder_.path().c_str(), MNT_DETACH);
}

bool SmallDisk::fill() {
  const int fd = ::open((folder_ / ".filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const std::vector<char> block(64 * 1024, 'x');
  std::size_t piece = block.size();
  while (piece > 0) {
    const ssize_t n = ::write(fd, block.data(), piece);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != ENOSPC) break;
    if (n <= 0) piece /= 2;  // the last blocks, a smaller piece at a time
  }
  ::close(fd);
  return piece == 0;
}

bool SmallDisk::make_read_only() {
  return ::mount(nullptr, folder_.path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

}  // namespace quarn::test
