#include "instances/instance_folder.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <utility>

namespace quarn::instances {

namespace fs = std::filesystem;

namespace {

struct Opened {
  platform::UniqueFd fd;
  std::error_code error;
  bool link = false;
};

// The folder at `path`, its last step not followed. What stands there is looked up once: the name
// itself is opened (O_PATH), told a link or a folder by that descriptor, and a folder is opened
// through it, so a link and the folder trading places meanwhile cannot be taken one for the other.
Opened open_not_followed(const fs::path& path) {
  Opened opened;
  const platform::UniqueFd at(::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  struct stat st {};
  if (!at || ::fstat(at.get(), &st) != 0) {
    opened.error = {errno, std::generic_category()};
    return opened;
  }
  opened.link = S_ISLNK(st.st_mode);
  if (!S_ISDIR(st.st_mode)) {
    opened.error = std::make_error_code(std::errc::not_a_directory);
    return opened;
  }
  opened.fd.reset(::openat(at.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!opened.fd) opened.error = {errno, std::generic_category()};
  return opened;
}

}  // namespace

InstanceFolder::InstanceFolder(fs::path path, platform::UniqueFd fd)
    : path_(std::move(path)), fd_(std::move(fd)) {}

InstanceFolder::InstanceFolder(fs::path path, std::error_code absence)
    : path_(std::move(path)), absence_(absence) {}

Result<InstanceFolder> InstanceFolder::open(const framework::AppHandle& app, const InstanceId& id,
                                            std::string_view refused) {
  QUARN_TRY(const fs::path root, instances_root(app));
  return open_refusing_link(root / id.text(), refused);
}

Result<InstanceFolder> InstanceFolder::open_refusing_link(const fs::path& path, std::string_view refused) {
  Opened opened = open_not_followed(path);
  if (opened.link) return fail(linked_instance_refusal(path, refused));
  if (!opened.fd) return InstanceFolder(path, opened.error);
  return InstanceFolder(path, std::move(opened.fd));
}

InstanceFolder InstanceFolder::duplicate() const {
  if (!fd_) return InstanceFolder(path_, absence_);
  platform::UniqueFd again(::fcntl(fd_.get(), F_DUPFD_CLOEXEC, 0));
  if (!again) return InstanceFolder(path_, std::error_code(errno, std::generic_category()));
  return InstanceFolder(path_, std::move(again));
}

InstanceFolder InstanceFolder::open(const fs::path& path) {
  Opened opened = open_not_followed(path);
  // What a link leads to is no instance of ours: to every reader it is as if nothing were there.
  if (opened.link) return InstanceFolder(path, std::make_error_code(std::errc::no_such_file_or_directory));
  if (!opened.fd) return InstanceFolder(path, opened.error);
  return InstanceFolder(path, std::move(opened.fd));
}

}  // namespace quarn::instances
