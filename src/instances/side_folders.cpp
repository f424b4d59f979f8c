#include "instances/side_folders.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "base/log.h"
#include "platform/file_lock.h"
#include "platform/tree_removal.h"

namespace quarn::instances {

platform::UniqueFd open_side_folder(int root_fd, std::string_view name, std::error_code& ec) {
  const std::string own(name);
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  platform::UniqueFd folder(::openat(root_fd, own.c_str(), kFlags));
  if (!folder && errno == ENOENT && (::mkdirat(root_fd, own.c_str(), 0755) == 0 || errno == EEXIST))
    folder.reset(::openat(root_fd, own.c_str(), kFlags));
  if (folder) return folder;
  ec = {errno, std::generic_category()};
  // A link there is named as one (the opening calls it no folder).
  struct stat st {};
  if (ec == std::errc::not_a_directory && ::fstatat(root_fd, own.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISLNK(st.st_mode))
    ec = std::make_error_code(std::errc::too_many_symbolic_link_levels);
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
