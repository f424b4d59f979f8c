/*
 * Starts Xvfb as a child process and reads its display number from a pipe. The constructor blocks
 * until the newline after the number, end of file or a poll timeout; the destructor ends and reaps
 * the child.
 */
#include "support/x_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/process.h"

namespace quarn::test {

XServer::XServer(const std::vector<std::string>& extra) {
  const auto program = platform::find_in_path("Xvfb");
  if (!program) return;
  int ready[2];
  // Both ends close on exec; only the copy made as descriptor 3 stays open in the child.
  if (::pipe2(ready, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_adddup2(&actions, ready[1], 3);  // told there once it listens
  ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const std::string path = program->string();
  std::vector<const char*> argv = {path.c_str(), "-displayfd", "3", "-nolisten",
                                   "tcp",        "-screen",    "0", "64x64x24"};
  for (const std::string& arg : extra) argv.push_back(arg.c_str());
  argv.push_back(nullptr);
  const int spawned =
      ::posix_spawn(&pid_, path.c_str(), &actions, nullptr, const_cast<char**>(argv.data()), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  ::close(ready[1]);
  // A failed posix_spawn leaves the pid unspecified; -1 skips the read loop and the later kill.
  if (spawned != 0) pid_ = -1;
  std::string said;
  char c = 0;
  // With the parent's write end closed, a server that exits early gives end of file instead of a
  // full wait.
  pollfd p{ready[0], POLLIN, 0};
  // Generous: only a server that never comes up should end here.
  while (pid_ > 0 && ::poll(&p, 1, 60'000) == 1 && ::read(ready[0], &c, 1) == 1 && c != '\n') said += c;
  ::close(ready[0]);
  if (!said.empty()) number_ = said;
}

XServer::~XServer() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  int status = 0;
  ::waitpid(pid_, &status, 0);
}

}  // namespace quarn::test
