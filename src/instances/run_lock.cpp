#include "instances/run_lock.h"

#include <sys/stat.h>

#include <cerrno>

#include "instances/launcher_files.h"

namespace quarn::instances {

platform::LockResult take_run_lock(const std::filesystem::path& dir) {
  // A FIFO in the lock's place opens at once for reading and writing, and locks like a file: it
  // is refused by its type, since a lock on it would not be the instance's own file.
  platform::LockResult lock = platform::FileLock::take(
      dir / kRunLockFile, platform::FileLock::Target::CreatedFile, platform::FileLock::Wait::No);
  if (!lock) return lock;
  struct stat st {};
  if (::fstat(lock->fd(), &st) != 0) return std::error_code(errno, std::generic_category());
  if (!S_ISREG(st.st_mode)) return std::make_error_code(std::errc::invalid_argument);
  return lock;
}

std::string run_lock_obstacle(const std::error_code& ec) {
  if (ec == std::errc::too_many_symbolic_link_levels) return "un enlace";
  if (ec == std::errc::is_a_directory) return "una carpeta";
  if (ec == std::errc::invalid_argument) return "algo que no es un archivo normal";
  return {};
}

}  // namespace quarn::instances
