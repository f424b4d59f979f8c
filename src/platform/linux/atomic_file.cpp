/*
 * Replaces a file's contents in one step: the bytes go to a temporary file in the target's folder,
 * which is then renamed over the target, so a reader finds either the old contents or the new. The
 * path form opens the folder and passes its descriptor on, so that creating, renaming and cleaning
 * up all happen in that same folder. With Flush::Now the order is file data, rename, folder; a
 * failure before the rename leaves the target as it was.
 */
#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/file_error.h"
#include "base/log.h"
#include "platform/durable.h"
#include "platform/regular_file.h"
#include "platform/unique_fd.h"
#include "platform/uuid.h"

namespace quarn::platform {

std::string temp_name(std::string_view prefix, std::string_view suffix) {
  return std::string(prefix) + new_uuid_v4() + std::string(suffix);
}

namespace {

// The write already failed; a temporary file that cannot go as well is only reported.
void remove_temporary(int folder_fd, const std::string& temp) {
  if (::unlinkat(folder_fd, temp.c_str(), 0) != 0 && errno != ENOENT)
    log_ignored_error("archivo temporal " + temp + " no eliminado", std::strerror(errno));
}

// The temporary file's bytes written and, as asked, flushed or started for the disk: 0, or the
// errno of the failure (and then no temporary file is left).
int write_temporary(int folder_fd, const std::string& temp, std::string_view bytes, Flush flush) {
  UniqueFd file(
      ::openat(folder_fd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  // With O_EXCL a name already in use fails here with EEXIST, before any cleanup, so another
  // writer's file is not removed.
  if (!file) return errno;
  int error = write_all(file.get(), bytes);
  if (error == 0 && flush == Flush::Now) {
    // The data must be on the disk before the rename, or a crash could leave the target's name on
    // missing bytes.
    if (const std::error_code e = flush_file_data(file.get())) error = e.value();
  } else if (error == 0) {
    start_writeback(file.get());
  }
  // The file is closed in either case, but an earlier error is kept over the one from closing.
  if (const int closed = file.close(); error == 0) error = closed;
  if (error != 0) remove_temporary(folder_fd, temp);
  return error;
}

}  // namespace

std::optional<AtomicWriteFailure> write_file_atomic(const std::filesystem::path& target,
                                                    std::string_view bytes, const std::string& temp,
                                                    Flush flush) {
  const std::filesystem::path folder = target.parent_path();
  // A bare name such as "a.txt" has an empty parent path and goes into the current folder.
  const UniqueFd folder_fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder_fd)
    return AtomicWriteFailure{AtomicWriteFailure::Stage::WriteTemporary, file_error_text(errno)};
  return write_file_atomic_at(folder_fd.get(), target.filename().native(), bytes, temp, flush);
}

std::optional<AtomicWriteFailure> write_file_atomic_at(int folder_fd, const std::string& name,
                                                       std::string_view bytes, const std::string& temp,
                                                       Flush flush) {
  if (const int error = write_temporary(folder_fd, temp, bytes, flush); error != 0)
    return AtomicWriteFailure{AtomicWriteFailure::Stage::WriteTemporary, file_error_text(error)};
  if (::renameat(folder_fd, temp.c_str(), folder_fd, name.c_str()) != 0) {
    // Saved first, since the cleanup's own system call may overwrite errno.
    const int rename_errno = errno;
    remove_temporary(folder_fd, temp);
    return AtomicWriteFailure{AtomicWriteFailure::Stage::Rename, file_error_text(rename_errno)};
  }
  // The target already holds the new bytes here; a failure means only that the rename may not
  // outlast a crash.
  if (flush == Flush::Now)
    if (const std::error_code e = flush_folder(folder_fd))
      return AtomicWriteFailure{AtomicWriteFailure::Stage::Rename, file_error_text(e)};
  return std::nullopt;
}

std::optional<std::string> read_file(const std::filesystem::path& path, std::string* error,
                                     std::uintmax_t max_bytes) {
  std::error_code ec;
  auto bytes = read_regular_file(path, ec, max_bytes);
  if (!bytes && error) *error = read_failure_text(ec);
  return bytes;
}

}  // namespace quarn::platform
