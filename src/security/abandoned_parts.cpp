// The sweep of the temporary files killed downloads left. Every folder is reached through an open
// descriptor, opened without following a link, and every leftover is looked at, locked and
// removed relative to it: whatever is put in the place of a folder while the sweep runs (a link to
// a folder elsewhere) leads it nowhere else.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "base/file_error.h"
#include "base/log.h"
#include "platform/file_lock.h"
#include "platform/tree_removal.h"
#include "platform/unique_fd.h"
#include "platform/uuid.h"
#include "security/body_sink.h"

namespace quarn::security {

namespace {

constexpr int kSweptFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// Deeper folders are not swept: each level holds a descriptor and a stack frame.
constexpr int kMaxSweepDepth = 512;

// The download_stem of the destination whose temporary file `name` is ("<stem>.<uuid>.part"), or
// none when it is no such file.
std::optional<std::string_view> part_stem(std::string_view name) {
  constexpr std::string_view kSuffix = ".part";
  constexpr std::size_t kUuidLength = 36;
  constexpr std::size_t kTail = 1 + kUuidLength + kSuffix.size();
  if (name.size() < kTail || name[name.size() - kTail] != '.' || !name.ends_with(kSuffix))
    return std::nullopt;
  if (!platform::is_canonical_uuid(name.substr(name.size() - kTail + 1, kUuidLength))) return std::nullopt;
  return name.substr(0, name.size() - kTail);
}

// Removes `name` from the folder open at `folder_fd` when it is a regular file nobody holds a lock on.
void remove_if_unheld(int folder_fd, const std::string& name) {
  // Only a regular file is opened: a device may act on being opened.
  struct stat seen {};
  if (::fstatat(folder_fd, name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(seen.st_mode)) return;
  // A download in progress holds its lock; a killed one lost it with its process.
  const platform::LockResult lock = platform::FileLock::take(
      folder_fd, name, platform::FileLock::Target::ExistingFile, platform::FileLock::Wait::No);
  struct stat held {};
  if (!lock || ::fstat(lock->fd(), &held) != 0 || !S_ISREG(held.st_mode)) return;
  // Only the file that was locked goes, should another have taken its name meanwhile.
  if (!platform::stands_at(folder_fd, name, lock->fd())) return;
  if (::unlinkat(folder_fd, name.c_str(), 0) != 0 && errno != ENOENT)
    log_ignored_error("archivo temporal " + name + " no eliminado", file_error_text(errno));
}

// `below`: the path of the folder open at `folder_fd` under the top of the sweep, "" for the top
// itself, else ending in '/'.
void sweep_below(int folder_fd, dev_t device, int depth, const std::string& below,
                 const std::function<bool(std::string_view path)>& is_listed_path) {
  std::error_code ec;
  for (const std::string& name : platform::folder_entries(folder_fd, ec)) {
    struct stat seen {};
    if (::fstatat(folder_fd, name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISREG(seen.st_mode) && part_stem(name) && !is_listed_path(below + name))
      remove_if_unheld(folder_fd, name);
    // A folder of another file system (a mount inside) is not entered.
    if (!S_ISDIR(seen.st_mode) || seen.st_dev != device || depth >= kMaxSweepDepth) continue;
    if (const platform::UniqueFd folder = platform::open_seen_folder(folder_fd, name, seen))
      sweep_below(folder.get(), device, depth + 1, below + name + "/", is_listed_path);
  }
}

}  // namespace

void remove_abandoned_parts(const std::filesystem::path& dest) {
  const std::filesystem::path parent = dest.parent_path().empty() ? "." : dest.parent_path();
  const platform::UniqueFd folder(::open(parent.c_str(), kSweptFolderFlags));
  if (!folder) return;
  const std::filesystem::path name = dest.filename();
  const std::string_view stem = download_stem(name.native());
  remove_abandoned_parts_in(
      folder.get(), [&](std::string_view listed) { return listed == stem; },
      [&](std::string_view listed) { return listed == name.native(); });
}

void remove_abandoned_parts_in(int folder_fd,
                               const std::function<bool(std::string_view stem)>& is_listed_stem,
                               const std::function<bool(std::string_view name)>& is_listed_name) {
  std::error_code ec;
  for (const std::string& name : platform::folder_entries(folder_fd, ec)) {
    const auto stem = part_stem(name);
    if (stem && is_listed_stem(*stem) && !is_listed_name(name)) remove_if_unheld(folder_fd, name);
  }
}

void remove_abandoned_parts_below(int folder_fd,
                                  const std::function<bool(std::string_view path)>& is_listed_path) {
  struct stat st {};
  if (::fstat(folder_fd, &st) == 0 && S_ISDIR(st.st_mode))
    sweep_below(folder_fd, st.st_dev, 0, {}, is_listed_path);
}

}  // namespace quarn::security
