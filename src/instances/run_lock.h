#pragma once
// The run lock of an instance: exclusive locks on its folder itself and on `.game.lock` in it.
// The launch takes it before it prepares anything and hands both to the game's process, which
// holds them for as long as it runs, whichever launcher process started it
// (launch/instance_lock.h). What must not happen under a running game, such as the deletion of its
// folder, takes the same lock first and is refused whenever it cannot have it.
//
// The folder's own lock is the one nothing can take from a running game: a `.game.lock` removed
// or replaced by hand leaves it in place, and a folder put where the instance's was is another
// folder. `.game.lock` is locked as well, since launchers that lock only that file look there.
//
//   RunLockResult lock = take_run_lock(folder);
//   if (lock.held_elsewhere()) return fail("… en ejecución …");
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/file_lock.h"
#include "platform/unique_fd.h"

namespace quarn::instances {

// Which folder a path named at one moment (device and inode).
struct FolderIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FolderIdentity&) const = default;
};

// The folder at `dir` as it stands now, a link in its place not followed; none when no folder is
// there.
std::optional<FolderIdentity> folder_identity(const std::filesystem::path& dir);

class RunLock {
 public:
  RunLock() = default;  // holds nothing
  bool held() const { return folder_.held(); }
  // What a game's process is handed to hold the lock: the folder's descriptor, then `.game.lock`'s.
  std::vector<int> fds() const { return {folder_.fd(), file_.fd()}; }
  // The locked folder, wherever it has been moved since.
  int folder_fd() const { return folder_.fd(); }
  // Whether the locked folder is the one `identity` names.
  bool is_folder(const FolderIdentity& identity) const;

 private:
  friend class RunLockResult;
  RunLock(platform::UniqueFd signs, platform::FileLock folder, platform::FileLock file)
      : signs_(std::move(signs)), folder_(std::move(folder)), file_(std::move(file)) {}
  // Declared first, so closed last: a removal's signs outlive its lock.
  platform::UniqueFd signs_;
  platform::FileLock folder_;
  platform::FileLock file_;
};

// What take_run_lock answers: the lock, or why there is none. It has to be read.
class [[nodiscard]] RunLockResult {
 public:
  RunLockResult(std::error_code error) : error_(error) {}
  RunLockResult(platform::UniqueFd signs, platform::FileLock folder, platform::FileLock file)
      : lock_(std::move(signs), std::move(folder), std::move(file)) {}

  explicit operator bool() const { return lock_.held(); }
  RunLock& operator*() & { return lock_; }
  const RunLock* operator->() const { return &lock_; }
  const std::error_code& error() const { return error_; }
  // A game (or a launch about to start one) holds the lock.
  bool held_elsewhere() const { return error_ == std::errc::operation_would_block; }
  // A removal of the folder holds the lock.
  bool held_by_removal() const { return error_ == std::errc::operation_in_progress; }

 private:
  RunLock lock_;
  std::error_code error_;
};

// Takes the run lock of the instance folder `dir` without waiting, making `.game.lock` when it is
// not there. Without the lock the answer says why: EWOULDBLOCK while a game or a launch holds it,
// EINPROGRESS while a removal of the folder does (take_run_lock_to_remove); ENOENT when there is
// no folder and ENOTDIR for a link or a file in its place; ELOOP for a link in the lock file's
// place (never followed, even when it leads nowhere), EISDIR for a folder, EINVAL for anything
// else that is no regular file (a FIFO); ESTALE when the folder or its lock file was moved or
// replaced while the lock was being taken (run_lock_moved); or the system's error. Nothing in
// either place is removed.
RunLockResult take_run_lock(const std::filesystem::path& dir);

// The same for the removal of the folder, which signs the folder as its own, so that whoever else
// meets the lock can tell a removal from a game. Where `.game.lock` is missing and cannot be made
// for want of space, the folder's own lock alone is taken: no game holds a lock on a file that is
// not there, and the folder's lock keeps any launch out.
RunLockResult take_run_lock_to_remove(const std::filesystem::path& dir);

// The signs a removal raises on the folder (platform::raise_sign): the first before it tries the
// lock, the second once it holds it. Both stay until its lock has gone, and no game raises
// either: a lock held without the first is a game's (or a launch's), with the second a removal's.
inline constexpr int kRemovalWantsSign = 0;
inline constexpr int kRemovalHoldsSign = 1;

// What stands in the lock file's place when `ec` says it is no regular file ("un enlace", "una
// carpeta", "algo que no es un archivo normal"); empty for any other failure.
std::string run_lock_obstacle(const std::error_code& ec);

// Whether `ec` says the folder or its lock file changed under the taking (ESTALE).
bool run_lock_moved(const std::error_code& ec);

}  // namespace quarn::instances
