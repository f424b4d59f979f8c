/*
 * Takes a non-blocking exclusive flock on a file in the instance folder and wraps its descriptor.
 * A lock held elsewhere is a refusal; other failures are logged and yield an empty lock, so claim
 * still succeeds.
 */
#include "launcher/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/log.h"
#include "launcher/running_games.h"

namespace quarn::launcher {

namespace {

constexpr const char* kLockFile = ".game.lock";

}  // namespace

Result<InstanceRunLock> InstanceRunLock::claim(const std::filesystem::path& dir) {
  const std::filesystem::path file = dir / kLockFile;
  // Never through a link: the lock belongs to this folder alone.
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    log_ignored_error("bloqueo de ejecución " + file.string() + " no disponible", std::strerror(errno));
    return InstanceRunLock(-1);
  }
  int rc = 0;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc == 0) return InstanceRunLock(fd);
  // Saved before close, which may overwrite errno.
  const int error = errno;
  ::close(fd);
  if (error == EWOULDBLOCK) return fail(std::string(kAlreadyRunning));
  log_ignored_error("bloqueo de ejecución " + file.string() + " no disponible", std::strerror(error));
  return InstanceRunLock(-1);
}

InstanceRunLock::~InstanceRunLock() {
  // flock belongs to the open file description, so a descriptor inherited by the game keeps the
  // lock after this close.
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace quarn::launcher
