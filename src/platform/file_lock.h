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

  // Opens `path` and locks it. An empty lock on failure, with `ec` set: EWOULDBLOCK when another
  // holder has it (only when not waiting), ENOENT when the target must exist and does not, or the
  // error of the opening or locking.
  static FileLock take(const std::filesystem::path& path, Target target, Wait wait, std::error_code& ec);

  bool held() const { return static_cast<bool>(fd_); }
  // The locked descriptor (close-on-exec), or -1 when the lock is empty.
  int fd() const { return fd_.get(); }

 private:
  explicit FileLock(UniqueFd fd) : fd_(std::move(fd)) {}
  UniqueFd fd_;
};

// Whether a failed take met a lock someone else holds.
inline bool held_elsewhere(const std::error_code& ec) {
  return ec == std::errc::operation_would_block;
}

}  // namespace quarn::platform
