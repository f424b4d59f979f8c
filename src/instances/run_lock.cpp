#include "instances/run_lock.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "base/file_error.h"
#include "instances/launcher_files.h"

namespace quarn::instances {

namespace {

// The first sign alone is a removal between two steps, a few system calls apart: it either gets
// the lock and raises the second, or misses it and lowers the first. It is looked at again after
// a pause, 2 s in all, which only a removal stalled halfway lets pass.
constexpr int kUnsureLooks = 2000;
constexpr auto kLookPause = std::chrono::milliseconds(1);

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

bool same_folder(int a, int b) {
  struct stat first {
  }, second{};
  return ::fstat(a, &first) == 0 && ::fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

platform::UniqueFd open_folder(const std::filesystem::path& dir) {
  return platform::UniqueFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Who holds the lock of the folder at `dir`, read from the signs on it: EINPROGRESS for a
// removal, EWOULDBLOCK for anyone else, or why the folder cannot be opened (a removal moved it).
std::error_code lock_holder(const std::filesystem::path& dir) {
  for (int look = 0; look < kUnsureLooks; ++look) {
    const platform::UniqueFd folder = open_folder(dir);
    if (!folder) return errno_code();
    if (platform::sign_raised_elsewhere(folder.get(), kRemovalHoldsSign))
      return std::make_error_code(std::errc::operation_in_progress);
    if (!platform::sign_raised_elsewhere(folder.get(), kRemovalWantsSign)) break;
    std::this_thread::sleep_for(kLookPause);
  }
  return std::make_error_code(std::errc::operation_would_block);
}

// The lock of `.game.lock` in the locked folder, and the whole run lock with it. Without it, the
// caller's locals let go of the folder's lock before the signs, as the lock itself does.
RunLockResult with_lock_file(platform::UniqueFd& signs, platform::FileLock& folder,
                             const std::filesystem::path& dir, bool alone_without_space) {
  // A deletion may have moved the folder away between its opening and its lock.
  if (!still_at(folder.fd(), dir)) return changed_meanwhile();

  // A FIFO in the lock's place opens at once for reading and writing, and locks like a file: it
  // is refused by its type, since a lock on it would not be the instance's own file.
  const std::filesystem::path file_path = dir / kRunLockFile;
  platform::LockResult file = platform::FileLock::take(
      folder.fd(), kRunLockFile, platform::FileLock::Target::CreatedFile, platform::FileLock::Wait::No);
  // An open that would have made the file and found no room says it was not there.
  if (!file && alone_without_space && is_disk_full(file.error()))
    return RunLockResult(std::move(signs), std::move(folder), platform::FileLock());
  if (!file) return file.error();
  struct stat st {};
  if (::fstat(file->fd(), &st) != 0) return errno_code();
  if (!S_ISREG(st.st_mode)) return std::make_error_code(std::errc::invalid_argument);
  // A lock on a file that lost its name, or on one moved here from elsewhere, keeps nobody out.
  if (!still_at(file->fd(), file_path) || !still_at(folder.fd(), dir)) return changed_meanwhile();
  return RunLockResult(std::move(signs), std::move(folder), std::move(*file));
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
  std::error_code holder;
  // Looked at twice: a removal that held the lock may have let go of it and of its signs between
  // the try and the look, and the folder is then free.
  for (int attempt = 0; attempt < 2; ++attempt) {
    platform::LockResult folder =
        platform::FileLock::take(dir, platform::FileLock::Target::Folder, platform::FileLock::Wait::No);
    platform::UniqueFd no_signs;
    if (folder) return with_lock_file(no_signs, *folder, dir, false);
    if (!folder.held_elsewhere()) return folder.error();
    holder = lock_holder(dir);
    if (holder != std::errc::operation_would_block) return holder;
  }
  return holder;
}

RunLockResult take_run_lock_to_remove(const std::filesystem::path& dir) {
  platform::UniqueFd signs = open_folder(dir);
  if (!signs) return errno_code();
  // A sign that cannot be raised only lets a launch that meets this removal take it for a game.
  (void)platform::raise_sign(signs.get(), kRemovalWantsSign);
  platform::LockResult folder =
      platform::FileLock::take(dir, platform::FileLock::Target::Folder, platform::FileLock::Wait::No);
  if (!folder) {
    signs.reset();  // its own sign is no other removal's
    return folder.held_elsewhere() ? lock_holder(dir) : folder.error();
  }
  if (!same_folder(signs.get(), folder->fd())) return changed_meanwhile();
  (void)platform::raise_sign(signs.get(), kRemovalHoldsSign);
  return with_lock_file(signs, *folder, dir, true);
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
