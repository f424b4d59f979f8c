#pragma once
// Long-running child processes whose output is read while they run (the game): each starts in a
// process group of its own, with standard input from the null device and both outputs on pipes,
// and inherits no other open file of this program than those its request hands it.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "platform/unique_fd.h"

namespace quarn::platform {

// Ends the reads of the pipes it is handed to, from any thread: once raised, a read blocked on
// such a pipe returns at once, and so does every later one, as at the end of the stream.
class PipeStop {
 public:
  PipeStop();
  ~PipeStop();
  PipeStop(const PipeStop&) = delete;
  PipeStop& operator=(const PipeStop&) = delete;
  void raise();
  bool raised() const { return raised_.load(); }
  // Waits until it is raised or `time` has passed; tells whether it was raised.
  bool wait_for(std::chrono::milliseconds time) const;

 private:
  friend class ReadPipe;
  std::atomic<bool> raised_{false};
  UniqueFd wake_;  // readable once raised; empty when none could be made (readers then look every 200 ms)
};

// The read end of a pipe, closed with the object.
class ReadPipe {
 public:
  explicit ReadPipe(int fd = -1) : fd_(fd) {}

  // Bytes read into `buffer`, 0 at the end of the stream or once `stop` (when given) is raised;
  // an interrupted read is repeated. Fails with the system's text.
  Result<std::size_t> read(char* buffer, std::size_t size, const PipeStop* stop = nullptr);
  void close() { fd_.reset(); }
  bool is_open() const { return static_cast<bool>(fd_); }

 private:
  UniqueFd fd_;
};

struct SpawnRequest {
  std::filesystem::path program;  // used as given: never looked up in PATH
  std::vector<std::string> args;  // after the program's own name
  std::filesystem::path working_dir;
  std::vector<std::string> environment;  // the whole environment, "NAME=value" each
  // Open files the child gets as its descriptors 3, 4, … in this order (sharing their locks).
  std::vector<int> inherited_fds;
};

struct ExitStatus {
  enum class Kind { Exited, Signaled } kind = Kind::Exited;
  int value = 0;  // the exit code, or the number of the signal that ended the process
};

class SpawnedProcess {
 public:
  virtual ~SpawnedProcess() = default;
  // Each pipe is handed out once; nothing the second time.
  virtual std::optional<ReadPipe> take_stdout() = 0;
  virtual std::optional<ReadPipe> take_stderr() = 0;
  // Blocks until the process has ended but leaves it unreaped, so that its id cannot be reused
  // while a kill may still come; needs no lock.
  virtual Result<void> wait_ended() = 0;
  // The status of a process that has ended (it is reaped by the first call).
  virtual Result<ExitStatus> exit_status() = 0;
  // Kills the process and every process of its group at once; nothing once it has been reaped.
  virtual Result<void> kill_group() = 0;
};

class ProcessSpawner {
 public:
  virtual ~ProcessSpawner() = default;
  // The started process, or the system's text of why it could not be started.
  virtual Result<std::unique_ptr<SpawnedProcess>> spawn(const SpawnRequest& request) = 0;
};

// The spawner of this system (posix_spawn).
std::shared_ptr<ProcessSpawner> system_process_spawner();

}  // namespace quarn::platform
