#pragma once
// Module platform, file by file:
//   process.h — child processes whose outputs are read whole, both pipes at once
//   game_process.h — the game's process: a group of its own, outputs read while it runs, the group killed
//   data_dir.h — the data directory
//   memory.h — physical memory size, and freed heap memory handed back
//   uuid.h — new UUIDs and the canonical form of any read from outside
//   unique_fd.h — the one owner of a file descriptor, and the close-on-exec pipe
//   file_lock.h — the one file lock: an exclusive flock on a file or folder, never through a link
//   regular_file.h — regular files opened and read whole, never waiting on a FIFO
//   atomic_file.h — whole-or-nothing file writes, and read_file
//   no_links.h — files inside a folder reached without following links
//   credential_store.h — the system keyring (libsecret)
//
// Child processes whose output the program reads (the Java probe, the loader installers): no
// console, standard input from the null device, both outputs read at the same time so that a
// child filling one pipe never waits on the other.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace quarn::platform {

struct ProcessOptions {
  std::filesystem::path working_dir;  // empty: the program's own
  // Killed (with every process of its group) once this much time has passed; none: waits forever.
  std::optional<std::chrono::milliseconds> timeout;
  // Bytes kept of each output; the rest is still read, so the child never blocks, and dropped.
  std::size_t max_output_bytes = 16 * 1024 * 1024;
};

struct ProcessOutput {
  // The exit status; minus the signal number for a process that a signal ended.
  int exit_code = 0;
  bool timed_out = false;
  std::string out;
  std::string err;
};

// The program a bare name (no "/") starts: the first executable regular file of that name in the
// absolute folders of PATH. Empty and relative entries are passed over, so the current folder is
// never searched. Nothing when none is found.
std::optional<std::filesystem::path> find_in_path(const std::string& name);

// Runs `program` with `args` and waits for it. A bare program name is looked up with
// find_in_path. Fails with the system error's Spanish words (file_error_text) when the program
// cannot be started or waited for.
Result<ProcessOutput> run_process(const std::string& program, const std::vector<std::string>& args,
                                  const ProcessOptions& options = {});

}  // namespace quarn::platform
