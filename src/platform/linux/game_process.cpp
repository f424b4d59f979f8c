#include "platform/game_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "base/file_error.h"

namespace quarn::platform {

PipeStop::PipeStop() : wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

PipeStop::~PipeStop() = default;

void PipeStop::raise() {
  raised_.store(true);
  if (wake_) {
    const std::uint64_t one = 1;
    // A counter that is already raised stays readable; nothing else can fail here.
    [[maybe_unused]] const ssize_t n = ::write(wake_.get(), &one, sizeof one);
  }
}

bool PipeStop::wait_for(std::chrono::milliseconds time) const {
  if (raised()) return true;
  if (!wake_) {
    std::this_thread::sleep_for(time);
    return raised();
  }
  pollfd fd{wake_.get(), POLLIN, 0};
  // An interrupted wait ends early: the caller only loses a little of its pause.
  ::poll(&fd, 1, static_cast<int>(time.count()));
  return raised();
}

Result<std::size_t> ReadPipe::read(char* buffer, std::size_t size, const PipeStop* stop) {
  for (;;) {
    if (stop) {
      if (stop->raised()) return 0;
      pollfd fds[2] = {{fd_.get(), POLLIN, 0}, {stop->wake_.get(), POLLIN, 0}};
      const bool woken = static_cast<bool>(stop->wake_);
      const int ready = ::poll(fds, woken ? 2 : 1, woken ? -1 : 200);
      if (ready < 0 && errno != EINTR) return fail(file_error_text(errno));
      if (stop->raised()) return 0;
      // Nothing yet (a look without the wake-up, or an interrupted wait): wait again.
      if (ready <= 0 || fds[0].revents == 0) continue;
    }
    const ssize_t n = ::read(fd_.get(), buffer, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return fail(file_error_text(errno));
  }
}

namespace {

class PosixProcess final : public SpawnedProcess {
 public:
  PosixProcess(pid_t pid, int out_fd, int err_fd)
      : pid_(pid), out_(ReadPipe(out_fd)), err_(ReadPipe(err_fd)) {}

  ~PosixProcess() override {
    // A process nobody waited for is reaped here when it has already ended, so it never lingers
    // as a zombie; a running one is left alone.
    std::lock_guard lock(mutex_);
    if (!reaped_) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) reaped_ = true;
    }
  }

  std::optional<ReadPipe> take_stdout() override { return take(out_); }
  std::optional<ReadPipe> take_stderr() override { return take(err_); }

  Result<void> wait_ended() override {
    {
      std::lock_guard lock(mutex_);
      if (reaped_) return {};
    }
    siginfo_t info{};
    for (;;) {
      if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) == 0) return {};
      if (errno != EINTR) return fail(file_error_text(errno));
    }
  }

  Result<ExitStatus> exit_status() override {
    std::lock_guard lock(mutex_);
    if (!reaped_) {
      int status = 0;
      pid_t got = -1;
      do {
        got = ::waitpid(pid_, &status, 0);
      } while (got < 0 && errno == EINTR);
      if (got != pid_) return fail(file_error_text(errno));
      reaped_ = true;
      if (WIFEXITED(status))
        status_ = ExitStatus{ExitStatus::Kind::Exited, WEXITSTATUS(status)};
      else if (WIFSIGNALED(status))
        status_ = ExitStatus{ExitStatus::Kind::Signaled, WTERMSIG(status)};
      else
        return fail("estado de salida desconocido");
    }
    return status_;
  }

  Result<void> kill_group() override {
    std::lock_guard lock(mutex_);
    // Until it is reaped the process keeps its id, so the group id still names this game.
    if (reaped_) return {};
    if (::kill(-pid_, SIGKILL) != 0 && ::kill(pid_, SIGKILL) != 0) return fail(file_error_text(errno));
    return {};
  }

 private:
  std::optional<ReadPipe> take(std::optional<ReadPipe>& pipe) {
    std::lock_guard lock(mutex_);
    std::optional<ReadPipe> out = std::move(pipe);
    pipe.reset();
    return out;
  }

  pid_t pid_;
  std::mutex mutex_;
  bool reaped_ = false;
  ExitStatus status_;
  std::optional<ReadPipe> out_;
  std::optional<ReadPipe> err_;
};

class PosixSpawner final : public ProcessSpawner {
 public:
  Result<std::unique_ptr<SpawnedProcess>> spawn(const SpawnRequest& request) override {
    // No other child (another game) inherits these ends; the copies the child gets as its
    // outputs are made by dup2 and stay open there.
    Pipe out, err;
    int pipe_error = open_pipe(out);
    if (pipe_error == 0) pipe_error = open_pipe(err);
    if (pipe_error != 0) return fail(file_error_text(pipe_error));
    // The files handed on become 3, 4, … without their close-on-exec flag. Each goes through a
    // copy above all those numbers, so that placing one never overwrites another still to be placed.
    const int handed = static_cast<int>(request.inherited_fds.size());
    std::vector<UniqueFd> copies;
    for (int fd : request.inherited_fds) {
      copies.emplace_back(::fcntl(fd, F_DUPFD_CLOEXEC, 3 + handed));
      if (!copies.back()) return fail(file_error_text(errno));
    }

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out.write.get(), 1);
    posix_spawn_file_actions_adddup2(&actions, err.write.get(), 2);
    for (int i = 0; i < handed; ++i)
      posix_spawn_file_actions_adddup2(&actions, copies[static_cast<std::size_t>(i)].get(), 3 + i);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3 + handed);
    if (!request.working_dir.empty())
      posix_spawn_file_actions_addchdir_np(&actions, request.working_dir.c_str());
    // A group of its own: a stop ends the game and everything it started.
    posix_spawnattr_setpgroup(&attr, 0);
    // The child starts with default signal handling whatever this program changed.
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<std::string> arg_texts;
    arg_texts.reserve(request.args.size() + 1);
    arg_texts.push_back(request.program.string());
    arg_texts.insert(arg_texts.end(), request.args.begin(), request.args.end());
    std::vector<char*> argv;
    for (auto& a : arg_texts) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_texts = request.environment;
    std::vector<char*> envp;
    for (auto& e : env_texts) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, request.program.c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return fail(file_error_text(rc));

    out.write.reset();
    err.write.reset();
    return std::unique_ptr<SpawnedProcess>(
        std::make_unique<PosixProcess>(pid, out.read.release(), err.read.release()));
  }
};

}  // namespace

std::shared_ptr<ProcessSpawner> system_process_spawner() {
  static const std::shared_ptr<ProcessSpawner> spawner = std::make_shared<PosixSpawner>();
  return spawner;
}

}  // namespace quarn::platform
