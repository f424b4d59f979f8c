/*
 * Holds two kinds of advisory lock: an exclusive flock on a whole file or folder, kept by the
 * descriptor that FileLock owns, and numbered signs, which are shared locks on single bytes that
 * several holders can have at once.
 */
#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <utility>

namespace quarn::platform {

namespace {

int open_flags(FileLock::Target target) {
  switch (target) {
    case FileLock::Target::CreatedFile:
      return O_RDWR | O_CREAT;
    case FileLock::Target::NewFile:
      return O_WRONLY | O_CREAT | O_EXCL;
    case FileLock::Target::ExistingFile:
      // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO.
      return O_RDONLY | O_NONBLOCK;
    case FileLock::Target::Folder:
      return O_RDONLY | O_DIRECTORY;
  }
  return O_RDONLY;
}

}  // namespace

LockResult FileLock::take(const std::filesystem::path& path, Target target, Wait wait) {
  return take(AT_FDCWD, path, target, wait);
}

LockResult FileLock::take(int folder_fd, const std::filesystem::path& name, Target target, Wait wait) {
  const mode_t mode = target == Target::NewFile ? 0666 : 0644;
  UniqueFd fd(::openat(folder_fd, name.c_str(), open_flags(target) | O_NOFOLLOW | O_CLOEXEC, mode));
  if (!fd) return std::error_code(errno, std::generic_category());
  // Without waiting, a lock held elsewhere comes back as EWOULDBLOCK.
  const int operation = wait == Wait::Yes ? LOCK_EX : LOCK_EX | LOCK_NB;
  int rc = 0;
  do {
    rc = ::flock(fd.get(), operation);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return std::error_code(errno, std::generic_category());
  return FileLock(std::move(fd));
}

namespace {

struct flock sign_range(short type, int sign) {
  struct flock range {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  // Sign 3 is the byte at offset 3; the file may be shorter, as locks can lie past its end.
  range.l_start = sign;
  range.l_len = 1;
  return range;
}

}  // namespace

std::error_code raise_sign(int fd, int sign) {
  struct flock range = sign_range(F_RDLCK, sign);
  // The lock belongs to the open file description, so duplicates of fd share it; fd must be open
  // for reading.
  if (::fcntl(fd, F_OFD_SETLK, &range) != 0) return {errno, std::generic_category()};
  return {};
}

bool sign_raised_elsewhere(int fd, int sign) {
  // Asks whether an exclusive record lock could be taken there: a sign held elsewhere is in the way.
  struct flock range = sign_range(F_WRLCK, sign);
  // The kernel sets l_type to F_UNLCK when nothing conflicts; signs raised through this same
  // description do not count, and a failed query gives false.
  return ::fcntl(fd, F_OFD_GETLK, &range) == 0 && range.l_type != F_UNLCK;
}

}  // namespace quarn::platform
