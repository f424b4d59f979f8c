#pragma once
// An exclusive lock on a file or folder, held through an open descriptor for as long as the object
// lives; the system lets it go when the process ends, however it ends. The lock belongs to the
// open file, so two locks taken in one process exclude each other as two processes do, and a
// child the descriptor is handed to holds the lock too.
#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/unique_fd.h"

namespace quarn::platform {

class LockResult;

class FileLock {
 public:
  // What is opened to carry the lock. The last step of the path is never followed as a link.
  enum class Target {
    CreatedFile,   // a file, made (0644) when it is not there
    NewFile,       // a file made now for writing (0666 less the umask); EEXIST when it is there
    ExistingFile,  // a file that must be there already; a pipe in its place does not block the open
    Folder,        // a folder that must be there already
  };
  enum class Wait { No, Yes };

  FileLock() = default;  // holds nothing

  // Opens `path` and locks it. Without a lock the answer says why: EWOULDBLOCK when another
  // holder has it (only when not waiting), ENOENT when the target must exist and does not, or the
  // error of the opening or locking.
  static LockResult take(const std::filesystem::path& path, Target target, Wait wait);
  // The same for `name` in the folder open at `folder_fd`, which no path lookup can swap.
  static LockResult take(int folder_fd, const std::filesystem::path& name, Target target, Wait wait);

  bool held() const { return static_cast<bool>(fd_); }
  // The locked descriptor (close-on-exec), or -1 when the lock is empty.
  int fd() const { return fd_.get(); }

 private:
  explicit FileLock(UniqueFd fd) : fd_(std::move(fd)) {}
  UniqueFd fd_;
};

// What FileLock::take answers: the lock, or the reason there is none. It has to be read, so that
// a caller that goes on without the lock does so on purpose.
//
//   auto taken = FileLock::take(folder / "x.lock", FileLock::Target::CreatedFile, FileLock::Wait::No);
//   if (taken.held_elsewhere()) return fail("… en uso …");
//   if (!taken) return fail("… " + file_error_text(taken.error()));
//   FileLock lock = std::move(*taken);
class [[nodiscard]] LockResult {
 public:
  LockResult(FileLock lock) : lock_(std::move(lock)) {}
  LockResult(std::error_code error) : error_(error) {}

  bool ok() const { return lock_.held(); }
  explicit operator bool() const { return ok(); }
  // The lock; empty when none was taken.
  FileLock& operator*() & { return lock_; }
  const FileLock& operator*() const& { return lock_; }
  const FileLock* operator->() const { return &lock_; }
  // Why no lock was taken; empty when one was.
  const std::error_code& error() const { return error_; }
  // Whether the take met a lock someone else holds.
  bool held_elsewhere() const { return error_ == std::errc::operation_would_block; }

 private:
  FileLock lock_;
  std::error_code error_;
};

// Signs that other processes can see on a file or folder: shared record locks on single bytes,
// which keep nobody from anything and are apart from the exclusive lock above. A sign is held
// through the open file that raised it and goes when that is closed. `sign` is a small number.
std::error_code raise_sign(int fd, int sign);
// Whether an open file other than the one at `fd` holds `sign` on the same object (a failure to
// ask counts as no).
bool sign_raised_elsewhere(int fd, int sign);

}  // namespace quarn::platform
