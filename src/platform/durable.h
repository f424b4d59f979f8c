#pragma once
// What an answer reports as written is on the disk when the answer leaves: a file's bytes reach the
// disk before its final name does, and a new name before the answer. A single record flushes
// itself (write_file_atomic); bulk work (a game's files, a pack, a Java runtime, content) holds a
// DiskBarrier from its start and flushes the whole disk once, right before the record or mark
// that vouches for its files is written. A flush on a disk that no longer takes writes (its file
// system has turned read-only) is a failed flush, with EROFS, whatever the kernel answered.
#include <cstdint>
#include <filesystem>
#include <system_error>

#include "platform/unique_fd.h"

namespace quarn::platform {

// Forces the bytes of the open file `fd` to the disk (its data and size, fdatasync).
std::error_code flush_file_data(int fd);

// Forces the names held in `folder` (a rename into it, a file or folder made in it) to the disk.
std::error_code flush_folder(const std::filesystem::path& folder);
// The same for the folder open at `folder_fd`.
std::error_code flush_folder(int folder_fd);

// Makes `folder` and each missing folder above it; the name of each one made is flushed in the
// folder that holds it, up to the first folder that already existed.
std::error_code create_folders_flushed(const std::filesystem::path& folder);

// Starts writing the file's bytes to the disk without waiting, so that a later barrier finds
// little left to do: all of them, or the `length` bytes from `offset`. A failure here is only a
// missed head start: the barrier still reports it.
void start_writeback(int fd, std::uint64_t offset = 0, std::uint64_t length = 0);

// The whole disk of one folder flushed at once (syncfs). Opened when the bulk work begins; its
// flush() also reports a write-back error the kernel met since then, on any file of that disk,
// so a fault in a file written and closed long before is not lost.
class DiskBarrier {
 public:
  explicit DiskBarrier(const std::filesystem::path& folder);
  // The disk of the folder open at `folder_fd`.
  explicit DiskBarrier(int folder_fd);
  // Everything written on the disk so far is on it; else why not (an open that failed included).
  std::error_code flush() const;

 private:
  UniqueFd fd_;
  int open_error_ = 0;
};

// For tests: every flush of this kind fails with `error_number` while it is not 0, as a failing
// disk answers. Never set by the program.
enum class FlushKind { FileData, Folder, Disk };
void set_flush_failure_for_tests(FlushKind kind, int error_number);
// For tests: the flushes of the one folder `folder` names now fail with `error_number` while it
// is not 0, as a disk that fails after a change was made in that folder answers.
void set_folder_flush_failure_for_tests(const std::filesystem::path& folder, int error_number);

}  // namespace quarn::platform
