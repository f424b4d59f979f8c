#pragma once
// Module platform: data directory, memory size, UUIDs (new ones, and canonical_uuid for every
// notation read from outside), the one owner of a file descriptor and the close-on-exec pipe
// (unique_fd.h), the one file lock (file_lock.h: an exclusive flock on a created file, an existing
// file or a folder, never through a link, waiting or not), regular files opened and read whole
// without waiting on a FIFO (regular_file.h), atomic file writes and read_file, files inside a
// folder reached without following links (no_links.h: read, open, removed only as regular files,
// the folder and every step a real folder), the credential store (libsecret), child processes whose
// outputs are read (process.h: stdin from /dev/null, both pipes drained at once, optional time-
// out), the game's process (game_process.h: posix_spawn in a group of its own, piped outputs read
// while it runs and reads that can be stopped, kill of the group).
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
// find_in_path. Fails with the system's text when the program cannot be started or waited for.
Result<ProcessOutput> run_process(const std::string& program, const std::vector<std::string>& args,
                                  const ProcessOptions& options = {});

}  // namespace quarn::platform
