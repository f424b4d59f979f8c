/*
 * Reaches entries below a given folder by opening one step at a time with openat, so that each
 * folder is checked as it is opened and the next step starts from its descriptor, not from a path.
 * Calls with a non-empty relative path go through open_parent, which stops one step short, and
 * then act on the last name there. FolderWalk does the same for a run of paths and keeps its
 * descriptors between calls.
 */
#include "platform/no_links.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/regular_file.h"

namespace quarn::platform {

namespace fs = std::filesystem;

namespace {

std::error_code errno_code(int e) {
  return {e, std::generic_category()};
}

// O_NOFOLLOW guards only the last component of a path, which is why the folders are opened singly;
// O_DIRECTORY refuses whatever is no folder.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The folder that holds the last step of `relative`, each folder opened without following a link,
// and the last step's name.
struct Parent {
  UniqueFd folder;
  std::string name;
};

// For `a/b/c` this opens `folder`, then a, then b, and returns b's descriptor with the name c; for
// `c` alone the loop does not run and `folder` itself is the parent.
std::optional<Parent> open_parent(const fs::path& folder, const fs::path& relative, std::error_code& ec) {
  std::vector<std::string> steps;
  for (const fs::path& step : relative) steps.push_back(step.string());
  // A trailing slash is refused, as `a/` iterates as `a` and an empty name. The test for an empty
  // list must stay, because steps.back() is read below.
  const bool plain = !steps.empty() && !relative.has_root_path() &&
                     std::none_of(steps.begin(), steps.end(),
                                  [](const std::string& s) { return s.empty() || s == "." || s == ".."; });
  if (!plain) {
    ec = errno_code(EINVAL);
    return std::nullopt;
  }
  UniqueFd at(::open(folder.c_str(), kFolderFlags));
  for (std::size_t i = 0; at && i + 1 < steps.size(); ++i)
    at = UniqueFd(::openat(at.get(), steps[i].c_str(), kFolderFlags));
  if (!at) {
    ec = errno_code(errno);
    return std::nullopt;
  }
  ec.clear();
  return Parent{std::move(at), std::move(steps.back())};
}

// The last step as it is, a link not followed.
std::optional<struct stat> entry_status(const Parent& parent, std::error_code& ec) {
  struct stat st {};
  if (::fstatat(parent.folder.get(), parent.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    ec = errno_code(errno);
    return std::nullopt;
  }
  return st;
}

}  // namespace

std::optional<struct stat> status_without_links(const fs::path& folder, const fs::path& relative,
                                                std::error_code& ec) {
  auto parent = open_parent(folder, relative, ec);
  if (!parent) return std::nullopt;
  return entry_status(*parent, ec);
}

UniqueFd open_folder_without_links(const fs::path& folder, const fs::path& relative, std::error_code& ec) {
  std::optional<Parent> parent;
  // With an empty `relative` there is no parent to open and `folder` is opened instead; when
  // open_parent fails, its `ec` is the answer.
  if (!relative.empty() && !(parent = open_parent(folder, relative, ec))) return {};
  UniqueFd at(parent ? ::openat(parent->folder.get(), parent->name.c_str(), kFolderFlags)
                     : ::open(folder.c_str(), kFolderFlags));
  ec = at ? std::error_code() : errno_code(errno);
  return at;
}

UniqueFd open_file_without_links_at(int folder_fd, const std::string& name, std::error_code& ec) {
  // Only a regular file is opened: a device may act on being opened, a FIFO may never answer.
  struct stat st {};
  if (::fstatat(folder_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    ec = errno_code(errno);
    return {};
  }
  if (!S_ISREG(st.st_mode)) {
    ec = errno_code(EINVAL);
    return {};
  }
  // The entry may change between the look and this call, and the flags cover that gap: O_NOFOLLOW
  // refuses a link, O_NONBLOCK keeps a FIFO from stalling the open, O_NOCTTY keeps a terminal from
  // becoming the controlling one.
  UniqueFd file(::openat(folder_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!file) {
    ec = errno_code(errno);
    return {};
  }
  // What was opened may have replaced what was looked at.
  if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    ec = errno_code(EINVAL);
    return {};
  }
  ec.clear();
  return file;
}

UniqueFd open_file_without_links(const fs::path& folder, const fs::path& relative, std::error_code& ec) {
  auto parent = open_parent(folder, relative, ec);
  if (!parent) return {};
  return open_file_without_links_at(parent->folder.get(), parent->name, ec);
}

namespace {

std::optional<std::string> read_opened(const UniqueFd& file, std::error_code& ec, std::string* error,
                                       std::uintmax_t max_bytes) {
  std::optional<std::string> bytes;
  if (file) bytes = read_open_file(file.get(), ec, max_bytes);
  if (!bytes && error) *error = read_failure_text(ec);
  return bytes;
}

}  // namespace

std::optional<std::string> read_file_without_links(const fs::path& folder, const fs::path& relative,
                                                   std::string* error, std::uintmax_t max_bytes) {
  std::error_code ec;
  const UniqueFd file = open_file_without_links(folder, relative, ec);
  return read_opened(file, ec, error, max_bytes);
}

std::optional<std::string> read_file_without_links_at(int folder_fd, const std::string& name,
                                                      std::string* error, std::uintmax_t max_bytes) {
  std::error_code ec;
  const UniqueFd file = open_file_without_links_at(folder_fd, name, ec);
  return read_opened(file, ec, error, max_bytes);
}

bool remove_file_without_links(const fs::path& folder, const fs::path& relative, std::error_code& ec) {
  auto parent = open_parent(folder, relative, ec);
  // A path that cannot be walked means there is nothing to remove, so the error of open_parent is
  // dropped and only a failed unlinkat sets `ec`.
  ec.clear();
  if (!parent) return false;
  std::error_code status_ec;  // whatever cannot be looked at is no file to remove
  const auto st = entry_status(*parent, status_ec);
  if (!st || !S_ISREG(st->st_mode)) return false;
  // unlinkat never follows the last step: a link that took the file's place is what goes.
  if (::unlinkat(parent->folder.get(), parent->name.c_str(), 0) != 0) {
    ec = errno_code(errno);
    return false;
  }
  return true;
}

namespace {

// The folder `name` in the folder open at `parent`, made first when missing and asked for.
UniqueFd open_step(int parent, const std::string& name, FolderWalk::Missing missing) {
  UniqueFd step(::openat(parent, name.c_str(), kFolderFlags));
  // Only ENOENT leads to making the folder, so a link or a file standing in its place stays a
  // failure.
  if (step || errno != ENOENT || missing == FolderWalk::Missing::Fail) return step;
  // Another writer of the same tree may make it first; what stands there is then opened as it is.
  if (::mkdirat(parent, name.c_str(), 0755) != 0 && errno != EEXIST) return step;
  return UniqueFd(::openat(parent, name.c_str(), kFolderFlags));
}

}  // namespace

// The whole path is checked before steps_ or open_ change, so an EINVAL leaves the walk as it was.
// The two vectors keep the same length, open_[i] being the folder that steps_[i] names. The
// descriptor returned still belongs to the walk, or to the owner of `top_`, and must not be closed
// by the caller.
int FolderWalk::open(std::string_view path, std::error_code& ec) {
  std::vector<std::string_view> steps;
  // Going on while `at` equals the size catches a trailing slash: for `a/` the second round starts
  // at 2, finds an empty step and ends in EINVAL.
  for (std::size_t at = 0; !path.empty() && at <= path.size();) {
    const std::size_t slash = std::min(path.find('/', at), path.size());
    const std::string_view step = path.substr(at, slash - at);
    if (step.empty() || step == "." || step == "..") {
      ec = errno_code(EINVAL);
      return -1;
    }
    steps.push_back(step);
    at = slash + 1;
  }
  std::size_t shared = 0;
  while (shared < steps.size() && shared < steps_.size() && steps[shared] == steps_[shared]) ++shared;
  // After `a/b/c`, a call for `a/b/d` shares two steps: c is closed here and only d is opened
  // below.
  steps_.resize(shared);
  open_.resize(shared);
  for (std::size_t i = shared; i < steps.size(); ++i) {
    UniqueFd next = open_step(open_.empty() ? top_ : open_.back().get(), std::string(steps[i]), missing_);
    if (!next) {
      ec = errno_code(errno);
      return -1;
    }
    steps_.emplace_back(steps[i]);
    open_.push_back(std::move(next));
  }
  ec.clear();
  return open_.empty() ? top_ : open_.back().get();
}

// `a/b/c` gives `a/b` and `c`; `c` alone gives an empty folder, which FolderWalk::open takes as
// its top. Both views point into the caller's characters, which must outlive them.
std::pair<std::string_view, std::string_view> folder_and_name(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {{}, path};
  return {path.substr(0, slash), path.substr(slash + 1)};
}

}  // namespace quarn::platform
