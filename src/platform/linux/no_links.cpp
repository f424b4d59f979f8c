#include "platform/no_links.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

namespace quarn::platform {

namespace fs = std::filesystem;

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<std::string> read_open_file(int fd, std::string* error, std::uintmax_t max_bytes) {
  const auto failed = [&](std::string cause) {
    if (error) *error = std::move(cause);
    return std::nullopt;
  };
  struct stat st {};
  if (::fstat(fd, &st) != 0) return failed(std::strerror(errno));
  if (S_ISDIR(st.st_mode)) return failed(std::strerror(EISDIR));
  if (!S_ISREG(st.st_mode)) return failed("no es un archivo normal");
  // The size is known before anything is read: an oversized (or sparse) file costs nothing.
  if (static_cast<std::uintmax_t>(st.st_size) > max_bytes)
    return failed("el archivo supera el tamaño permitido");
  std::string out;
  out.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[64 * 1024];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return failed(std::strerror(errno));
    if (n == 0) return out;
    // A file that grows while it is read is held to the same limit.
    if (static_cast<std::uintmax_t>(n) > max_bytes - out.size())
      return failed("el archivo supera el tamaño permitido");
    out.append(buffer, static_cast<std::size_t>(n));
  }
}

namespace {

std::error_code errno_code(int e) {
  return {e, std::generic_category()};
}

// The folder that holds the last step of `relative`, each folder opened without following a link,
// and the last step's name.
struct Parent {
  UniqueFd folder;
  std::string name;
};

std::optional<Parent> open_parent(const fs::path& folder, const fs::path& relative, std::error_code& ec) {
  std::vector<std::string> steps;
  for (const fs::path& step : relative) steps.push_back(step.string());
  const bool plain = !steps.empty() && !relative.has_root_path() &&
                     std::none_of(steps.begin(), steps.end(),
                                  [](const std::string& s) { return s.empty() || s == "." || s == ".."; });
  if (!plain) {
    ec = errno_code(EINVAL);
    return std::nullopt;
  }
  constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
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

UniqueFd open_file_without_links(const fs::path& folder, const fs::path& relative, std::error_code& ec) {
  auto parent = open_parent(folder, relative, ec);
  if (!parent) return {};
  // Only a regular file is opened: a device may act on being opened, a FIFO may never answer.
  auto st = entry_status(*parent, ec);
  if (!st) return {};
  if (!S_ISREG(st->st_mode)) {
    ec = errno_code(EINVAL);
    return {};
  }
  UniqueFd file(::openat(parent->folder.get(), parent->name.c_str(),
                         O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!file) {
    ec = errno_code(errno);
    return {};
  }
  // What was opened may have replaced what was looked at.
  if (::fstat(file.get(), &*st) != 0 || !S_ISREG(st->st_mode)) {
    ec = errno_code(EINVAL);
    return {};
  }
  return file;
}

std::optional<std::string> read_file_without_links(const fs::path& folder, const fs::path& relative,
                                                   std::string* error, std::uintmax_t max_bytes) {
  std::error_code ec;
  const UniqueFd file = open_file_without_links(folder, relative, ec);
  if (!file) {
    if (error) *error = ec == std::errc::invalid_argument ? "no es un archivo normal" : ec.message();
    return std::nullopt;
  }
  return read_open_file(file.get(), error, max_bytes);
}

bool remove_file_without_links(const fs::path& folder, const fs::path& relative, std::error_code& ec) {
  auto parent = open_parent(folder, relative, ec);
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

}  // namespace quarn::platform
