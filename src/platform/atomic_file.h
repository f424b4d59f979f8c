#pragma once
// Whole-or-nothing file replacement: the bytes go to a temporary file beside the target
// (named by the caller, with a fresh UUID in it), which is then renamed over the target. Once it
// answers, the new file is on the disk (platform/durable.h), bytes and name.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quarn::platform {

struct AtomicWriteFailure {
  // Rename: also the new name that could not be flushed; the target may then hold the new bytes.
  enum class Stage { WriteTemporary, Rename } stage;
  std::string cause;  // why, in Spanish (file_error_text)
};

// When the file reaches the disk: before the answer, or at the DiskBarrier of the bulk work that
// writes it (thousands of a pack's files, which flushed one by one would take seconds).
enum class Flush { Now, AtBarrier };

// Writes `bytes` to `target.parent_path() / temp_name`, flushes them, then renames it over
// `target` and flushes the folder's names. On failure before the rename (a flush that failed
// included) the temporary file is removed and the target is as it was.
std::optional<AtomicWriteFailure> write_file_atomic(const std::filesystem::path& target,
                                                    std::string_view bytes, const std::string& temp_name,
                                                    Flush flush = Flush::Now);

// The same in the folder open at `folder_fd`, reached through that descriptor alone: `name` and
// `temp_name` are plain names in it, and nothing put in the folder's place meanwhile (a link to a
// folder elsewhere) leads the write, the rename or the removal of the temporary file there.
std::optional<AtomicWriteFailure> write_file_atomic_at(int folder_fd, const std::string& name,
                                                       std::string_view bytes, const std::string& temp_name,
                                                       Flush flush = Flush::Now);

// "<prefix><uuid><suffix>", e.g. temp_name("instance-", ".tmp").
std::string temp_name(std::string_view prefix, std::string_view suffix);

// Reads a whole regular file; nothing when it cannot be opened or read, is no regular file (a
// FIFO or device is never waited on), or holds more than `max_bytes` (told by its size before any
// byte is read). The cause goes to `error`.
std::optional<std::string> read_file(const std::filesystem::path& path, std::string* error = nullptr,
                                     std::uintmax_t max_bytes = UINTMAX_MAX);

}  // namespace quarn::platform
