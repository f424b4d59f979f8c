#include "support/private_mounts.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace quarn::test {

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

// Why a step refused the namespace, for the skip.
std::string why_refused(const char* step, int error) {
  std::string why = std::string(step) + ": " + std::strerror(error);
  if (error == EPERM) return why + " (a mount namespace of its own needs root)";
  if (error == EINVAL && std::string_view(step) == "mount --make-rprivate /")
    return why + " (" + kNotPrivate + ")";
  return why;
}

}  // namespace

PrivateMounts::PrivateMounts() {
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
    // Nothing mounted here travels back to the namespace the thread came from.
    if (unshared_) {
      step = "mount --make-rprivate /";
      if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0) return;
    }
  }
  why_ = why_refused(step, errno);
}

PrivateMounts::~PrivateMounts() {
  if (unshared_) {
    // Back in its namespace, the thread stands at its root: its own root (a chroot's) and working
    // folder are taken back, or the tests after this one would run elsewhere.
    const bool back = ::setns(home_namespace_, CLONE_NEWNS) == 0 && ::fchdir(home_root_) == 0 &&
                      ::chroot(".") == 0 && ::fchdir(home_cwd_) == 0;
    if (!back) {
      std::fprintf(stderr, "PrivateMounts: the thread could not go back where it was: %s\n",
                   std::strerror(errno));
      std::abort();
    }
  }
  for (const int fd : {home_namespace_, home_root_, home_cwd_})
    if (fd >= 0) ::close(fd);
}

}  // namespace quarn::test
