#pragma once
// What keeps one instance from running twice, whichever launcher process starts it (this one, a
// second one, or one started again after this one was killed): an exclusive lock on a file in
// the instance folder. The launch takes it before it prepares anything and hands its descriptor
// to the game's process, which holds the lock for as long as it runs (or a process it passed the
// descriptor on to), with or without the launcher.
#include <filesystem>

#include "base/result.h"

namespace quarn::launcher {

class InstanceRunLock {
 public:
  // The lock of the instance folder `dir`, or "Esta instancia ya se encuentra en ejecución." when
  // a game of that instance holds it. A folder where no lock can be had at all (a file system
  // without locks, a folder that cannot be written) is not refused: the lock is then empty, and
  // only this launcher's table of running games guards the instance.
  static Result<InstanceRunLock> claim(const std::filesystem::path& dir);

  InstanceRunLock(InstanceRunLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  InstanceRunLock& operator=(InstanceRunLock&&) = delete;
  InstanceRunLock(const InstanceRunLock&) = delete;
  InstanceRunLock& operator=(const InstanceRunLock&) = delete;
  // This process lets go of its descriptor; a game given it keeps the lock.
  ~InstanceRunLock();

  // The locked descriptor (close-on-exec here), or -1 when the lock is empty.
  int fd() const { return fd_; }

 private:
  explicit InstanceRunLock(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace quarn::launcher
