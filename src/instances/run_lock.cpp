#include "instances/run_lock.h"

#include <sys/stat.h>

#include <cerrno>

#include "instances/launcher_files.h"

namespace quarn::instances {

namespace {

std::error_code errno_code() {
  return {errno, std::generic_category()};
}
std::error_code changed_meanwhile() {
  return {ESTALE, std::generic_category()};
}

// Whether the object behind `fd` still stands at `path` (not through a link) and has a name.
bool still_at(int fd, const std::filesystem::path& path) {
  struct stat held {
  }, named{};
  if (::fstat(fd, &held) != 0 || ::lstat(path.c_str(), &named) != 0) return false;
  return held.st_nlink > 0 && held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

}  // namespace

std::optional<FolderIdentity> folder_identity(const std::filesystem::path& dir) {
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return FolderIdentity{st.st_dev, st.st_ino};
}

bool RunLock::is_folder(const FolderIdentity& identity) const {
  struct stat st {};
  return folder_.held() && ::fstat(folder_.fd(), &st) == 0 &&
         FolderIdentity{st.st_dev, st.st_ino} == identity;
}

RunLockResult take_run_lock(const std::filesystem::path& dir) {
  platform::LockResult folder =
      platform::FileLock::take(dir, platform::FileLock::Target::Folder, platform::FileLock::Wait::No);
  if (!folder) return folder.error();
  // A deletion may have moved the folder away between its opening and its lock.
  if (!still_at(folder->fd(), dir)) return changed_meanwhile();

  // A FIFO in the lock's place opens at once for reading and writing, and locks like a file: it
  // is refused by its type, since a lock on it would not be the instance's own file.
  const std::filesystem::path file_path = dir / kRunLockFile;
  platform::LockResult file = platform::FileLock::take(file_path, platform::FileLock::Target::CreatedFile,
                                                       platform::FileLock::Wait::No);
  if (!file) return file.error();
  struct stat st {};
  if (::fstat(file->fd(), &st) != 0) return errno_code();
  if (!S_ISREG(st.st_mode)) return std::make_error_code(std::errc::invalid_argument);
  // A lock on a file that lost its name, or on one moved here from elsewhere, keeps nobody out.
  if (!still_at(file->fd(), file_path) || !still_at(folder->fd(), dir)) return changed_meanwhile();
  return RunLockResult(std::move(*folder), std::move(*file));
}

std::string run_lock_obstacle(const std::error_code& ec) {
  if (ec == std::errc::too_many_symbolic_link_levels) return "un enlace";
  if (ec == std::errc::is_a_directory) return "una carpeta";
  if (ec == std::errc::invalid_argument) return "algo que no es un archivo normal";
  return {};
}

bool run_lock_moved(const std::error_code& ec) {
  return ec.value() == ESTALE && ec.category() == std::generic_category();
}

}  // namespace quarn::instances
