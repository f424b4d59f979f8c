#include "platform/tree_removal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/unique_fd.h"

namespace quarn::platform {

namespace {

// Deeper folders stay: each level holds a descriptor and a stack frame.
constexpr int kMaxDepth = 512;

std::error_code removal_error(int e) {
  return {e, std::generic_category()};
}

bool same_object(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void keep_first(std::error_code& first, const std::error_code& next) {
  if (!first && next) first = next;
}

std::error_code empty_on(int folder_fd, dev_t device, int depth);

std::error_code remove_entry_on(int parent_fd, const std::string& name, dev_t device, int depth) {
  struct stat seen {};
  if (::fstatat(parent_fd, name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? std::error_code() : removal_error(errno);
  if (!S_ISDIR(seen.st_mode)) {
    // unlinkat never follows a link; a folder that took the name meanwhile is refused (EISDIR).
    if (::unlinkat(parent_fd, name.c_str(), 0) == 0 || errno == ENOENT) return {};
    return removal_error(errno);
  }
  if (seen.st_dev != device) return removal_error(EXDEV);
  if (depth >= kMaxDepth) return removal_error(ENAMETOOLONG);
  const UniqueFd folder = open_seen_folder(parent_fd, name, seen);
  if (!folder) return removal_error(errno);
  std::error_code ec = empty_on(folder.get(), device, depth + 1);
  keep_first(ec, remove_emptied_folder(parent_fd, name, folder.get()));
  return ec;
}

std::error_code empty_on(int folder_fd, dev_t device, int depth) {
  std::error_code first;
  const std::vector<std::string> names = folder_entries(folder_fd, first);
  for (const std::string& name : names) keep_first(first, remove_entry_on(folder_fd, name, device, depth));
  return first;
}

}  // namespace

std::vector<std::string> folder_entries(int folder_fd, std::error_code& ec) {
  ec.clear();
  // A descriptor of its own, so that the reading starts at the first entry and moves no other.
  UniqueFd own(::openat(folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  DIR* dir = own ? ::fdopendir(own.get()) : nullptr;
  if (!dir) {
    ec = removal_error(errno);
    return {};
  }
  own.release();
  std::vector<std::string> names;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (!entry) break;
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  if (errno != 0) ec = removal_error(errno);
  ::closedir(dir);
  return names;
}

UniqueFd open_seen_folder(int parent_fd, const std::string& name, const struct stat& seen) {
  UniqueFd folder(::openat(parent_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder) return {};
  struct stat opened {};
  if (::fstat(folder.get(), &opened) != 0) return {};
  if (same_object(seen, opened)) return folder;
  errno = ESTALE;
  return {};
}

std::error_code empty_folder(int folder_fd) {
  struct stat st {};
  if (::fstat(folder_fd, &st) != 0) return removal_error(errno);
  return empty_on(folder_fd, st.st_dev, 0);
}

std::error_code remove_entry(int parent_fd, const std::string& name) {
  struct stat st {};
  if (::fstat(parent_fd, &st) != 0) return removal_error(errno);
  return remove_entry_on(parent_fd, name, st.st_dev, 0);
}

bool stands_at(int parent_fd, const std::string& name, int fd) {
  struct stat named {
  }, held{};
  return ::fstatat(parent_fd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &held) == 0 &&
         same_object(named, held);
}

std::error_code remove_emptied_folder(int parent_fd, const std::string& name, int folder_fd) {
  // A look that fails says why; one that finds another object there is ESTALE.
  errno = 0;
  if (!stands_at(parent_fd, name, folder_fd)) return removal_error(errno == 0 ? ESTALE : errno);
  // Should another folder take the name at this very moment, only an empty one can go.
  if (::unlinkat(parent_fd, name.c_str(), AT_REMOVEDIR) != 0) return removal_error(errno);
  return {};
}

}  // namespace quarn::platform
