#include "support/small_disk.h"

#include <fcntl.h>
#include <sched.h>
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

namespace {

// Whether "/" is the root of a mount, which a new namespace can make private, keeping what is
// mounted there from the rest of the system: not so in a chroot into a plain folder (where unshare
// -m fails "cannot change root filesystem propagation"). Asked without a namespace of its own;
// a kernel that cannot tell counts as yes, and the attempt says.
bool root_is_a_mount() {
  struct statx about {};
  if (::statx(AT_FDCWD, "/", 0, STATX_BASIC_STATS, &about) != 0) return true;
  if ((about.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) == 0) return true;
  return (about.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
}

constexpr const char* kNotPrivate = "\"/\" is no mount here, as in a chroot: a mount would not stay private";

// Why a step refused a small disk, for the skip.
std::string why_not_mounted(const char* step, int error) {
  std::string why = std::string(step) + ": " + std::strerror(error);
  if (error == EPERM) return why + " (a mount namespace of its own needs root)";
  if (error == EINVAL && std::string_view(step) == "mount --make-rprivate /")
    return why + " (" + kNotPrivate + ")";
  return why;
}

}  // namespace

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
  if (!root_is_a_mount()) {
    why_ = kNotPrivate;
    return;
  }
  const char* step = "open /proc/thread-self/ns/mnt";
  home_namespace_ = ::open("/proc/thread-self/ns/mnt", O_RDONLY | O_CLOEXEC);
  // Going back to the namespace puts the thread at its root: where it stood is taken back after.
  home_root_ = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  home_cwd_ = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (home_namespace_ >= 0 && home_root_ >= 0 && home_cwd_ >= 0) {
    step = "unshare(CLONE_NEWNS)";
    unshared_ = ::unshare(CLONE_NEWNS) == 0;
    if (unshared_) {
      // Nothing mounted here travels back to the namespace the thread came from.
      step = "mount --make-rprivate /";
      if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0) {
        step = "mount -t tmpfs";
        mounted_ = ::mount("tmpfs", where_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
      }
    }
  }
  if (!mounted_) why_ = why_not_mounted(step, errno);
}

SmallDisk::~SmallDisk() {
  if (mounted_) ::umount2(where_.c_str(), MNT_DETACH);
  if (unshared_) {
    // Back in its namespace, the thread stands at its root: its own root (a chroot's) and working
    // folder are taken back, or the tests after this one would run elsewhere.
    const bool back = ::setns(home_namespace_, CLONE_NEWNS) == 0 && ::fchdir(home_root_) == 0 &&
                      ::chroot(".") == 0 && ::fchdir(home_cwd_) == 0;
    if (!back) {
      std::fprintf(stderr, "SmallDisk: the thread could not go back where it was: %s\n",
                   std::strerror(errno));
      std::abort();
    }
  }
  for (const int fd : {home_namespace_, home_root_, home_cwd_})
    if (fd >= 0) ::close(fd);
}

bool SmallDisk::use_up_inodes(const fs::path& filler) {
  fs::create_directories(filler);
  for (int i = 0;; ++i) {
    const int fd =
        ::open((filler / std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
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
