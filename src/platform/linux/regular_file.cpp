/*
 * Opens regular files without waiting on a FIFO, reads them whole up to a limit, and writes whole
 * buffers. The path forms pass AT_FDCWD to the _at forms, and read_regular_file_at joins
 * open_regular_file_at with read_open_file, which also works alone on a descriptor opened
 * elsewhere. Opening and reading report errno values in `ec` and clear it on success.
 */
#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/file_error.h"

namespace quarn::platform {

namespace {

std::error_code errno_code(int e) {
  return {e, std::generic_category()};
}

// Zero for a regular file, else why it is not one.
int regular_file_error(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return errno;
  // A folder gets its own code, since read_failure_text words EINVAL as not being a regular file.
  if (S_ISDIR(st.st_mode)) return EISDIR;
  return S_ISREG(st.st_mode) ? 0 : EINVAL;
}

}  // namespace

UniqueFd open_regular_file(const std::filesystem::path& path, std::error_code& ec) {
  return open_regular_file_at(AT_FDCWD, path, ec);
}

UniqueFd open_regular_file_at(int folder_fd, const std::filesystem::path& name, std::error_code& ec) {
  // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come.
  UniqueFd fd(::openat(folder_fd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd) {
    ec = errno_code(errno);
    return {};
  }
  // Checked on the open descriptor, so the answer holds for the very file that will be read.
  if (const int e = regular_file_error(fd.get()); e != 0) {
    ec = errno_code(e);
    return {};
  }
  ec.clear();
  return fd;
}

// Reads from the descriptor's current offset and leaves it open; closing is up to the caller.
std::optional<std::string> read_open_file(int fd, std::error_code& ec, std::uintmax_t max_bytes) {
  const auto failed = [&](int e) {
    ec = errno_code(e);
    return std::nullopt;
  };
  struct stat st {};
  if (::fstat(fd, &st) != 0) return failed(errno);
  if (S_ISDIR(st.st_mode)) return failed(EISDIR);
  if (!S_ISREG(st.st_mode)) return failed(EINVAL);
  // The size is known before anything is read: an oversized (or sparse) file costs nothing.
  if (static_cast<std::uintmax_t>(st.st_size) > max_bytes) return failed(EFBIG);
  // Its size stays at or below max_bytes, so the subtraction in the loop cannot wrap: with a limit
  // of 100 and 90 bytes held, a read of 20 exceeds the 10 left and fails.
  std::string out;
  out.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[64 * 1024];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return failed(errno);
    if (n == 0) break;
    // A file that grows while it is read is held to the same limit.
    if (static_cast<std::uintmax_t>(n) > max_bytes - out.size()) return failed(EFBIG);
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ec.clear();
  return out;
}

std::optional<std::string> read_regular_file(const std::filesystem::path& path, std::error_code& ec,
                                             std::uintmax_t max_bytes) {
  return read_regular_file_at(AT_FDCWD, path, ec, max_bytes);
}

std::optional<std::string> read_regular_file_at(int folder_fd, const std::filesystem::path& name,
                                                std::error_code& ec, std::uintmax_t max_bytes) {
  const UniqueFd fd = open_regular_file_at(folder_fd, name, ec);
  if (!fd) return std::nullopt;
  return read_open_file(fd.get(), ec, max_bytes);
}

// write may take less than asked: of 10 bytes it may take 4, and the next round offers the other
// 6. On an error the bytes already written stay written.
int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

std::string read_failure_text(const std::error_code& ec) {
  if (ec == std::errc::invalid_argument) return "no es un archivo normal";
  if (ec == std::errc::file_too_large) return "el archivo supera el tamaño permitido";
  return file_error_text(ec);
}

}  // namespace quarn::platform
