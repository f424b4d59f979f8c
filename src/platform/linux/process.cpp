/*
 * Starts a child process with posix_spawn and gathers both its outputs. run_process resolves the
 * program, makes two pipes and has SpawnSetup describe the child's descriptors, group and signals;
 * it then polls the read ends, with drain taking what has come, and at last wait_for_exit reaps
 * the child. The child leads its own process group, so its pid also serves as the group's number
 * when the group is killed.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>

#include "base/file_error.h"
#include "platform/unique_fd.h"

extern char** environ;

namespace quarn::platform {

namespace {

class SpawnSetup {
 public:
  SpawnSetup() {
    ok_ = ::posix_spawn_file_actions_init(&actions_) == 0;
    // The init stands before `ok_` in the condition, so it runs even when the first one failed.
    ok_ = ::posix_spawnattr_init(&attr_) == 0 && ok_;
  }
  ~SpawnSetup() {
    ::posix_spawn_file_actions_destroy(&actions_);
    ::posix_spawnattr_destroy(&attr_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // Gives zero or an error number; after the first failure the later steps are skipped. The pipe
  // ends are close-on-exec but the copies made by dup2 are not, so of the pipes the child keeps
  // only its standard output and error.
  int prepare(const Pipe& out, const Pipe& err, const std::filesystem::path& working_dir) {
    if (!ok_) return ENOMEM;
    int rc = ::posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (rc == 0) rc = ::posix_spawn_file_actions_adddup2(&actions_, out.write.get(), STDOUT_FILENO);
    if (rc == 0) rc = ::posix_spawn_file_actions_adddup2(&actions_, err.write.get(), STDERR_FILENO);
    if (rc == 0 && !working_dir.empty())
      rc = ::posix_spawn_file_actions_addchdir_np(&actions_, working_dir.c_str());
    // Its own process group (so that a time-out ends its children too), no blocked signals and the
    // default action for the signals this program may ignore.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    if (rc == 0) rc = ::posix_spawnattr_setpgroup(&attr_, 0);
    if (rc == 0) rc = ::posix_spawnattr_setsigmask(&attr_, &none);
    if (rc == 0) rc = ::posix_spawnattr_setsigdefault(&attr_, &defaults);
    // Without these flags the attributes set above have no effect.
    if (rc == 0)
      rc = ::posix_spawnattr_setflags(
          &attr_, static_cast<short>(POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));
    return rc;
  }

  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attr() const { return &attr_; }

 private:
  posix_spawn_file_actions_t actions_{};
  posix_spawnattr_t attr_{};
  bool ok_ = false;
};

bool is_executable_file(const std::filesystem::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Reads what is there from one output; false once it reached its end or failed.
bool drain(int fd, std::string& kept, std::size_t max_bytes) {
  std::array<char, 64 * 1024> buffer;
  const ssize_t n = ::read(fd, buffer.data(), buffer.size());
  if (n < 0) return errno == EINTR || errno == EAGAIN;
  if (n == 0) return false;
  // With a limit of 10 and 8 bytes kept, a read of 5 keeps 2 and drops 3. The inner min keeps the
  // unsigned subtraction from wrapping.
  const std::size_t room = max_bytes - std::min(max_bytes, kept.size());
  kept.append(buffer.data(), std::min(room, static_cast<std::size_t>(n)));
  return true;
}

Result<int> wait_for_exit(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return fail(file_error_text(errno));
  }
  // An exit with status 3 gives 3, an end by SIGKILL gives -9.
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return -WTERMSIG(status);
  return -1;
}

}  // namespace

std::optional<std::filesystem::path> find_in_path(const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos) return std::nullopt;
  const char* path = std::getenv("PATH");
  if (!path) return std::nullopt;
  std::string_view rest(path);
  // For `/usr/bin::bin:/opt` this tries /usr/bin, passes over the empty entry and `bin`, and stops
  // after /opt, where no colon is left.
  while (true) {
    const std::size_t colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    if (!dir.empty() && dir.front() == '/') {
      std::filesystem::path candidate = std::filesystem::path(dir) / name;
      if (is_executable_file(candidate)) return candidate;
    }
    if (colon == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(colon + 1);
  }
}

Result<ProcessOutput> run_process(const std::string& program, const std::vector<std::string>& args,
                                  const ProcessOptions& options) {
  std::string executable = program;
  if (program.find('/') == std::string::npos) {
    auto found = find_in_path(program);
    if (!found) return fail(file_error_text(ENOENT));
    executable = found->string();
  }

  Pipe out, err;
  if (const int e = open_pipe(out); e != 0) return fail(file_error_text(e));
  if (const int e = open_pipe(err); e != 0) return fail(file_error_text(e));
  SpawnSetup setup;
  if (int rc = setup.prepare(out, err, options.working_dir); rc != 0) return fail(file_error_text(rc));

  std::vector<char*> argv;
  // argv[0] stays the name as the caller gave it, while `executable` holds the path found. The
  // pointers borrow the strings of `program` and `args`.
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (int rc = ::posix_spawn(&pid, executable.c_str(), setup.actions(), setup.attr(), argv.data(), environ);
      rc != 0)
    return fail(file_error_text(rc));
  // A pipe reaches its end only when no write end is open; were these kept, the reads below would
  // never see it.
  out.write.reset();
  err.write.reset();

  ProcessOutput result;
  const auto deadline =
      options.timeout ? std::optional(std::chrono::steady_clock::now() + *options.timeout) : std::nullopt;
  std::array<pollfd, 2> fds{pollfd{out.read.get(), POLLIN, 0}, pollfd{err.read.get(), POLLIN, 0}};
  std::array<std::string*, 2> kept{&result.out, &result.err};
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    int wait_ms = -1;
    if (deadline) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        ::kill(-pid, SIGKILL);
        result.timed_out = true;
        break;
      }
      // Waits a second at most and then measures again: with 2500 ms left the wait is 1000. The
      // cap also makes a long time-out fit poll's int.
      wait_ms = static_cast<int>(std::min<long long>(left.count(), 1000));
    }
    // An interrupted poll may leave revents unwritten; cleared, they make the loop below skip both
    // outputs.
    for (auto& f : fds) f.revents = 0;
    const int ready = ::poll(fds.data(), fds.size(), wait_ms);
    if (ready < 0 && errno != EINTR) {
      ::kill(-pid, SIGKILL);
      break;
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      // A hang-up is answered with a read too: bytes may still be waiting in the pipe, and a read
      // of zero is what shows the end.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      // poll ignores a negative descriptor, and the outer loop ends once both are negative.
      if (!drain(fds[i].fd, *kept[i], options.max_output_bytes)) fds[i].fd = -1;
    }
  }
  out.read.reset();
  err.read.reset();
  // Reached after a kill as well, so the child is reaped on that way too.
  QUARN_TRY(result.exit_code, wait_for_exit(pid));
  return result;
}

}  // namespace quarn::platform
