#include "app/data_folder_trial.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/unique_fd.h"

namespace quarn::app {

namespace {

constexpr std::string_view kTrialPrefix = ".quarn-trial-";
constexpr const char* kTrialFile = "byte";

// A folder the trial works in that is gone was removed by another start.
int taken_or(int error) {
  return error == ENOENT ? kTrialTaken : error;
}

// Removes the trial `name` in the data folder unless a start holds it.
void remove_left_trial(int data_folder, const char* name) {
  platform::UniqueFd trial(::openat(data_folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!trial) return;
  // Opened for writing, as a lock over a network disk asks.
  platform::UniqueFd file(::openat(trial.get(), kTrialFile, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (file) {
    struct stat status {};
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return;
    // (held: its start is running; or no lock is had on this disk, and nothing tells)
    if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) return;
    // Closed before its name goes, which a network disk would keep under another name while the
    // file is open. (A start still making this trial finds its file gone and tries again, or has
    // already checked it and writes it all the same: either way its trial tells.)
    file.close();
    ::unlinkat(trial.get(), kTrialFile, 0);
  } else if (errno != ENOENT) {
    return;
  }
  // (anything else in it keeps it)
  ::unlinkat(data_folder, name, AT_REMOVEDIR);
}

void remove_left_trials(int data_folder) {
  DIR* listing = ::fdopendir(::openat(data_folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (listing == nullptr) return;
  while (const dirent* entry = ::readdir(listing))
    if (std::string_view(entry->d_name).starts_with(kTrialPrefix) &&
        (entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN))
      remove_left_trial(data_folder, entry->d_name);
  ::closedir(listing);
}

// Whether `name` in `folder` is still the file open at `fd`.
bool still_named(int folder, const char* name, int fd) {
  struct stat named {
  }, opened{};
  return ::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &opened) == 0 &&
         named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

// The trial in the data folder open at `data_folder`.
int trial_in(int data_folder) {
  const std::string name = platform::temp_name(kTrialPrefix, "");
  if (::mkdirat(data_folder, name.c_str(), 0700) != 0) return taken_or(errno);
  int error = 0;
  platform::UniqueFd trial(
      ::openat(data_folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!trial) error = taken_or(errno);
  platform::UniqueFd file;
  if (!error) {
    file.reset(::openat(trial.get(), kTrialFile, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file) error = taken_or(errno);
  }
  // Until the lock is had, another start may take the trial for a leftover; once had, the file
  // must still be there. A disk that keeps no locks is tried without.
  if (!error && ::flock(file.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) error = kTrialTaken;
  if (!error && !still_named(trial.get(), kTrialFile, file.get())) error = kTrialTaken;
  if (!error) {
    ssize_t wrote;
    do wrote = ::write(file.get(), "x", 1);
    while (wrote < 0 && errno == EINTR);
    if (wrote != 1) error = wrote < 0 ? errno : EIO;
  }
  // (a network disk may tell only now; closed before its name goes, which such a disk would keep
  // under another name while the file is open)
  if (const int closed = file.close(); closed != 0 && error == 0 && closed != EINTR) error = closed;
  if (trial) ::unlinkat(trial.get(), kTrialFile, 0);
  ::unlinkat(data_folder, name.c_str(), AT_REMOVEDIR);
  return error;
}

}  // namespace

int data_folder_trial(const std::filesystem::path& existing, const std::filesystem::path& data_dir) {
  // The folders of the path from `existing` down, open, and the names of those made here (empty
  // for one that was there), each in the folder before it.
  std::vector<platform::UniqueFd> folders;
  std::vector<std::string> made;
  folders.emplace_back(::open(existing.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folders.back()) return taken_or(errno);
  int error = 0;
  for (const std::filesystem::path& step : data_dir.lexically_relative(existing)) {
    const std::string name = step.native();
    if (name.empty() || name == ".") continue;
    const int above = folders.back().get();
    const bool mine = ::mkdirat(above, name.c_str(), 0777) == 0;
    if (!mine && errno != EEXIST) {
      error = taken_or(errno);
      break;
    }
    platform::UniqueFd folder(::openat(above, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) {
      error = taken_or(errno);
      if (mine) ::unlinkat(above, name.c_str(), AT_REMOVEDIR);
      break;
    }
    folders.push_back(std::move(folder));
    made.push_back(mine ? name : std::string());
  }
  if (!error) {
    // A data folder made just now holds no leftover.
    if (made.empty() || made.back().empty()) remove_left_trials(folders.back().get());
    error = trial_in(folders.back().get());
  }
  // Deepest first. One that another start's trial is in stays: that start made none of it and
  // removes none of it, and the launcher makes it at its first write anyway.
  for (std::size_t i = made.size(); i-- > 0;)
    if (!made[i].empty()) ::unlinkat(folders[i].get(), made[i].c_str(), AT_REMOVEDIR);
  return error;
}

}  // namespace quarn::app
