#pragma once
// Regular files opened and read whole (and bytes written whole): a FIFO is never waited on and a
// device never read, and a size limit is told by the file's size before any byte is read.
//
// Failures are errno codes: EISDIR for a folder, EINVAL for anything else that is no regular
// file, EFBIG for a file larger than the limit, or the system's own.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/unique_fd.h"

namespace quarn::platform {

// The regular file at `path`, opened for reading; empty, with `ec` set, on failure.
UniqueFd open_regular_file(const std::filesystem::path& path, std::error_code& ec);
// The same for `name` in the folder open at `folder_fd` (AT_FDCWD: the working folder).
UniqueFd open_regular_file_at(int folder_fd, const std::filesystem::path& name, std::error_code& ec);

// The whole regular file open at `fd` (which stays open), or nothing with `ec` set.
std::optional<std::string> read_open_file(int fd, std::error_code& ec,
                                          std::uintmax_t max_bytes = UINTMAX_MAX);

// The whole regular file at `path`, or nothing with `ec` set.
std::optional<std::string> read_regular_file(const std::filesystem::path& path, std::error_code& ec,
                                             std::uintmax_t max_bytes = UINTMAX_MAX);
// The same for `name` in the folder open at `folder_fd`.
std::optional<std::string> read_regular_file_at(int folder_fd, const std::filesystem::path& name,
                                                std::error_code& ec, std::uintmax_t max_bytes = UINTMAX_MAX);

// Writes all of `bytes` to the file open at `fd`, going on after a short write or an interrupted
// one: 0, or the errno of the failure.
int write_all(int fd, std::string_view bytes);

// A failure above as read_file (platform/atomic_file.h) words it.
std::string read_failure_text(const std::error_code& ec);

}  // namespace quarn::platform
