#include "instances/new_folder.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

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

}  // namespace

NewInstanceFolder::NewInstanceFolder(platform::UniqueFd root, platform::UniqueFd staging, std::string name,
                                     platform::FileLock lock, InstanceFolder folder)
    : root_(std::move(root)),
      staging_(std::move(staging)),
      name_(std::move(name)),
      lock_(std::move(lock)),
      folder_(std::move(folder)) {}

std::optional<NewInstanceFolder> NewInstanceFolder::make(const fs::path& root, const InstanceId& id,
                                                         std::error_code& ec) {
  platform::UniqueFd root_fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!root_fd) return ec = errno_now(), std::nullopt;
  const std::string& name = id.text();
  platform::UniqueFd staging;
  // Another process's creation takes the staging folder away once it is empty: a folder made in
  // it meanwhile finds it gone (ENOENT), and is made in a new one.
  for (int attempt = 1;; ++attempt) {
    staging = open_side_folder(root_fd.get(), kCreatingInstancesFolder, ec);
    if (!staging) return std::nullopt;
    sweep_side_folder(staging.get());
    if (::mkdirat(staging.get(), name.c_str(), 0755) == 0) break;
    if (errno != ENOENT || attempt == 3) return ec = errno_now(), std::nullopt;
  }
  // Locked at once, so that no other process's sweep takes it while it is being filled.
  platform::LockResult lock = platform::FileLock::take(
      staging.get(), name, platform::FileLock::Target::Folder, platform::FileLock::Wait::No);
  platform::UniqueFd folder_fd(lock ? ::fcntl(lock->fd(), F_DUPFD_CLOEXEC, 0) : -1);
  if (!folder_fd) {
    ec = lock ? errno_now() : lock.error();
    if (const std::error_code left = platform::remove_entry(staging.get(), name))
      log_ignored_error("carpeta de una instancia sin crear no quitada", left.message());
    return std::nullopt;
  }
  InstanceFolder folder(root / name, std::move(folder_fd));
  return NewInstanceFolder(std::move(root_fd), std::move(staging), name, std::move(*lock), std::move(folder));
}

std::error_code NewInstanceFolder::place() {
  if (const std::error_code ec = platform::flush_folder(folder_.fd())) return ec;
  if (::renameat2(staging_.get(), name_.c_str(), root_.get(), name_.c_str(), RENAME_NOREPLACE) != 0)
    return errno_now();
  placed_ = true;
  // Whatever arrived at the instance's name is what the rename found in the staging folder; a
  // folder swapped in there meanwhile is not this one, and is left where it now stands.
  if (!platform::stands_at(root_.get(), name_, folder_.fd())) return {ESTALE, std::generic_category()};
  return platform::flush_folder(root_.get());
}

NewInstanceFolder::~NewInstanceFolder() {
  if (!staging_) return;
  if (!placed_) {
    // Through its own descriptor, and its name only while it still stands for it.
    std::error_code left = platform::empty_folder(folder_.fd());
    if (!left) left = platform::remove_emptied_folder(staging_.get(), name_, folder_.fd());
    if (left) log_ignored_error("carpeta de una instancia sin crear no quitada", left.message());
  }
  // The staging folder stays only while it holds something (another creation's, or a leftover
  // for the next sweep): the instances folder shows the instances alone.
  const std::string staging(kCreatingInstancesFolder);
  ::unlinkat(root_.get(), staging.c_str(), AT_REMOVEDIR);
}

}  // namespace quarn::instances
