#include "instances/side_folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/log.h"
#include "platform/file_lock.h"
#include "platform/tree_removal.h"

namespace quarn::instances {

platform::UniqueFd open_side_folder(int root_fd, std::string_view name, std::error_code& ec) {
  const std::string own(name);
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  // Other processes work here at the same time: an empty `.creating` is taken away by the creation
  // that leaves it so, and may go between its making and its opening. Each round meets a change
  // made by someone else; a name that keeps changing gives up.
  int e = ESTALE;
  for (int round = 0; round < 16; ++round, e = ESTALE) {
    platform::UniqueFd folder(::openat(root_fd, own.c_str(), kFlags));
    if (folder) return folder;
    e = errno;
    if (e == ENOENT) {
      if (::mkdirat(root_fd, own.c_str(), 0755) == 0 || errno == EEXIST) continue;
      e = errno;
      break;
    }
    if (e != ENOTDIR && e != ELOOP) break;
    struct stat st {};
    if (::fstatat(root_fd, own.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;
      e = errno;
      break;
    }
    if (S_ISDIR(st.st_mode)) continue;  // a folder took the name meanwhile
    // unlinkat never follows a link, and refuses a folder that took the name meanwhile (EISDIR).
    if (::unlinkat(root_fd, own.c_str(), 0) == 0 || errno == ENOENT || errno == EISDIR) continue;
    e = errno;
    break;
  }
  ec = {e, std::generic_category()};
  return {};
}

void sweep_side_folder(int folder_fd) {
  std::error_code ec;
  for (const std::string& name : platform::folder_entries(folder_fd, ec)) {
    const platform::LockResult busy = platform::FileLock::take(
        folder_fd, name, platform::FileLock::Target::Folder, platform::FileLock::Wait::No);
    if (busy.held_elsewhere()) continue;
    if (const std::error_code left = platform::remove_entry(folder_fd, name))
      log_ignored_error("carpeta sobrante " + name + " no vaciada", left.message());
  }
  if (ec) log_ignored_error("carpeta de sobrantes no leída", ec.message());
}

}  // namespace quarn::instances
