#pragma once
// An instance's folder held open for the whole of a command. Its record and its icon are read,
// written, renamed and removed through this descriptor only, never through the folder's path
// again: a link swapped in for the folder meanwhile (a rename exchange) leads none of it
// elsewhere, and what the command changes is the folder it opened.
#include <filesystem>
#include <string_view>
#include <system_error>

#include "base/result.h"
#include "framework/app_handle.h"
#include "instances/paths.h"
#include "platform/unique_fd.h"

namespace quarn::instances {

class InstanceFolder {
 public:
  // instances/<id>, opened without following a link in its place; instances/ itself is followed
  // (a user may keep the instances on another disk). A link there is refused with
  // linked_instance_refusal. A folder that is not there is no refusal: what reads it says so.
  static Result<InstanceFolder> open(const framework::AppHandle& app, const InstanceId& id,
                                     std::string_view refused = kInstanceRefused);
  // The folder at `path`, located earlier; a link now standing there counts as no folder.
  static InstanceFolder open(const std::filesystem::path& path);
  // The same, a link now standing there refused with linked_instance_refusal.
  static Result<InstanceFolder> open_refusing_link(const std::filesystem::path& path,
                                                   std::string_view refused = kInstanceRefused);
  // A folder already open at `fd`, known to stand at `path`.
  InstanceFolder(std::filesystem::path path, platform::UniqueFd fd);

  // Another descriptor of the same open folder, for a holder of its own.
  InstanceFolder duplicate() const;

  const std::filesystem::path& path() const { return path_; }
  // The open folder, or -1 when there is none; then absence() says why.
  int fd() const { return fd_.get(); }
  explicit operator bool() const { return static_cast<bool>(fd_); }
  const std::error_code& absence() const { return absence_; }

 private:
  InstanceFolder(std::filesystem::path path, std::error_code absence);

  std::filesystem::path path_;
  platform::UniqueFd fd_;
  std::error_code absence_;
};

}  // namespace quarn::instances
