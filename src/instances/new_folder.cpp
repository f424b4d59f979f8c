#include "instances/new_folder.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "base/file_error.h"
#include "base/log.h"
#include "instances/side_folders.h"
#include "platform/durable.h"
#include "platform/tree_removal.h"

namespace quarn::instances {

namespace fs = std::filesystem;

namespace {

std::error_code errno_now() {
  return {errno, std::generic_category()};
}

// The staging folder's own lock (see the header), waited for: its holders hold it for a few calls.
std::error_code lock_staging(int staging_fd) {
  while (::flock(staging_fd, LOCK_EX) != 0)
    if (errno != EINTR) return errno_now();
  return {};
}

void unlock_staging(int staging_fd) {
  ::flock(staging_fd, LOCK_UN);
}

// The staging folder goes when it is empty, so that the instances folder shows the instances
// alone; under its lock, so that no creation is making a folder in it meanwhile.
void drop_staging_if_empty(int root_fd, int staging_fd) {
  if (lock_staging(staging_fd)) return;
  const std::string staging(kCreatingInstancesFolder);
  if (platform::stands_at(root_fd, staging, staging_fd)) ::unlinkat(root_fd, staging.c_str(), AT_REMOVEDIR);
  unlock_staging(staging_fd);
}

ClaimSteps g_claim_steps;

// What a file system answers for a rename flag it lacks: FUSE file systems (a passthrough,
// bindfs) and NFS clients have no rename that refuses to replace.
bool no_replace_missing(int e) {
  return e == EINVAL || e == ENOSYS || e == ENOTSUP || e == EOPNOTSUPP;
}

// Whether a rename's failure says the name is taken: something put in the claim, or standing there.
bool name_taken(int e) {
  return e == EEXIST || e == ENOTEMPTY;
}

// The folder `name` of `from_fd` moved to the same name in `to_fd` without that flag. A plain
// rename of a folder fails over a file, a link or a folder with anything in it, and replaces an
// empty folder; so the name is claimed first with an empty folder of this creation's own, which
// mkdirat makes only where nothing stands, and the move replaces that claim. A folder standing
// there already, empty or not, is never touched. What is left open: someone who swaps the claim,
// between its check and the move, for an empty folder of their own has that empty folder replaced
// (it held nothing); and a creation killed in that moment leaves the empty claim at the instance's
// name, which no list shows (it holds no record).
std::error_code move_over_claim(int from_fd, int to_fd, const std::string& name) {
  if (g_claim_steps.before_claim) g_claim_steps.before_claim();
  if (::mkdirat(to_fd, name.c_str(), 0700) != 0) return errno_now();
  const platform::UniqueFd claim(
      ::openat(to_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!claim || !platform::stands_at(to_fd, name, claim.get())) return {EEXIST, std::generic_category()};
  if (g_claim_steps.claimed) g_claim_steps.claimed();
  if (::renameat(from_fd, name.c_str(), to_fd, name.c_str()) == 0) return {};
  const int not_moved = errno;
  // Taken away again while it is still the claim, and empty.
  const std::error_code left = platform::remove_emptied_folder(to_fd, name, claim.get());
  if (left) log_ignored_error("carpeta reservada para la instancia " + name + " no quitada", left.message());
  // Something put in the claim meanwhile makes the name taken.
  if (name_taken(not_moved) || (left && name_taken(left.value()))) return {EEXIST, std::generic_category()};
  return {not_moved, std::generic_category()};
}

}  // namespace

void set_claim_steps_for_tests(ClaimSteps steps) {
  g_claim_steps = std::move(steps);
}

NewInstanceFolder::NewInstanceFolder(platform::UniqueFd root, platform::UniqueFd staging, std::string name,
                                     platform::FileLock lock, InstanceFolder folder)
    : root_(std::move(root)),
      staging_(std::move(staging)),
      name_(std::move(name)),
      lock_(std::move(lock)),
      folder_(std::move(folder)) {}

std::optional<NewInstanceFolder> NewInstanceFolder::make(const fs::path& root, const InstanceId& id,
                                                         std::error_code& ec, bool& staging_at_fault) {
  staging_at_fault = false;
  platform::UniqueFd root_fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!root_fd) return ec = errno_now(), std::nullopt;
  const std::string& name = id.text();
  const std::string staging_name(kCreatingInstancesFolder);
  for (int round = 1;; ++round) {
    platform::UniqueFd staging = open_side_folder(root_fd.get(), kCreatingInstancesFolder, ec);
    if (!staging) {
      struct stat there {};
      staging_at_fault = ::fstatat(root_fd.get(), staging_name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0;
      return std::nullopt;
    }
    if ((ec = lock_staging(staging.get()))) return staging_at_fault = true, std::nullopt;
    // Another creation took it away, empty, between its opening and this lock: a new one is made.
    if (!platform::stands_at(root_fd.get(), staging_name, staging.get())) {
      if (round == 100) {
        staging_at_fault = true;
        return ec = std::error_code(ESTALE, std::generic_category()), std::nullopt;
      }
      continue;
    }
    sweep_side_folder(staging.get());
    if (::mkdirat(staging.get(), name.c_str(), 0755) != 0) {
      ec = errno_now();
      // One that takes nothing new (read-only) goes when it is empty, and a new one is made.
      const bool refused = ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted;
      const bool removed =
          refused && round == 1 && ::unlinkat(root_fd.get(), staging_name.c_str(), AT_REMOVEDIR) == 0;
      unlock_staging(staging.get());
      if (removed) continue;
      staging_at_fault = true;
      drop_staging_if_empty(root_fd.get(), staging.get());
      return std::nullopt;
    }
    // Locked before the staging folder's lock goes, so that no other process's sweep takes it
    // while it is being filled.
    platform::LockResult lock = platform::FileLock::take(
        staging.get(), name, platform::FileLock::Target::Folder, platform::FileLock::Wait::No);
    platform::UniqueFd folder_fd(lock ? ::fcntl(lock->fd(), F_DUPFD_CLOEXEC, 0) : -1);
    if (!folder_fd) {
      ec = lock ? errno_now() : lock.error();
      staging_at_fault = true;
      if (const std::error_code left = platform::remove_entry(staging.get(), name))
        log_ignored_error("carpeta de una instancia sin crear no quitada", left.message());
      drop_staging_if_empty(root_fd.get(), staging.get());
      return std::nullopt;
    }
    unlock_staging(staging.get());
    InstanceFolder folder(root / name, std::move(folder_fd));
    return NewInstanceFolder(std::move(root_fd), std::move(staging), name, std::move(*lock),
                             std::move(folder));
  }
}

std::error_code NewInstanceFolder::place() {
  if (const std::error_code ec = platform::flush_folder(folder_.fd())) return ec;
  if (::renameat2(staging_.get(), name_.c_str(), root_.get(), name_.c_str(), RENAME_NOREPLACE) != 0) {
    if (!no_replace_missing(errno)) return errno_now();
    if (const std::error_code ec = move_over_claim(staging_.get(), root_.get(), name_)) return ec;
  }
  placed_ = true;
  // Whatever arrived at the instance's name is what the rename found in the staging folder; a
  // folder swapped in there meanwhile is not this one, and is left where it now stands.
  if (!platform::stands_at(root_.get(), name_, folder_.fd())) return {ESTALE, std::generic_category()};
  // From here the instance is listed, whole. A disk that does not confirm its name makes no
  // failure of it: that answer would tell of an instance the list shows, and a retry would make
  // a second one.
  if (const std::error_code ec = platform::flush_folder(root_.get()))
    log_ignored_error("la instancia " + name_ +
                          " se creó, pero el disco no confirmó que quede guardada (tras un corte de luz "
                          "podría no estar)",
                      file_error_text(ec));
  return {};
}

NewInstanceFolder::~NewInstanceFolder() {
  if (!staging_) return;
  if (!placed_) {
    // Through its own descriptor, and its name only while it still stands for it.
    std::error_code left = platform::empty_folder(folder_.fd());
    if (!left) left = platform::remove_emptied_folder(staging_.get(), name_, folder_.fd());
    if (left) log_ignored_error("carpeta de una instancia sin crear no quitada", left.message());
  }
  drop_staging_if_empty(root_.get(), staging_.get());
}

}  // namespace quarn::instances
