/*
 * Builds the command line for quarn-invoke, starts the tool as a child process and turns its
 * output into a ToolRun. The vector from invoke_args can go to run_quarn_invoke, which waits for
 * the child and reads what it printed, or to start_quarn_invoke, which returns while the child
 * still runs. Both use one spawn helper and differ in where standard output goes and in who has to
 * call waitpid.
 */
#include "support/invoke_tool.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string_view>

#include "platform/atomic_file.h"
#include "support/https_fixture_server.h"
#include "support/temp_dir.h"

extern char** environ;

namespace quarn::test {

std::vector<std::string> invoke_args(const std::filesystem::path& data_dir, const HttpsFixtureServer& server,
                                     std::initializer_list<const char*> hosts, const std::string& command,
                                     const std::string& args) {
  std::vector<std::string> argv = {"--data-dir", data_dir.string(), "--ca-file", server.ca_file().string()};
  // Each host adds two arguments: two hosts give 4 + 2 * 2 + 2 = 10 in all.
  for (const char* host : hosts) {
    argv.push_back("--connect-to");
    argv.push_back(server.connect_to(host));
  }
  argv.push_back(command);
  argv.push_back(args);
  return argv;
}

std::filesystem::path quarn_invoke_path() {
  return std::filesystem::path(QUARN_BINARY_DIR) / "tools" / "quarn-invoke";
}

namespace {

// The test's environment with `added` in it, each replacing a variable of its name.
std::vector<std::string> environment_with(const std::vector<std::string>& added) {
  std::vector<std::string> out(added);
  for (char** v = environ; *v; ++v) {
    const std::string_view entry(*v);
    // The name keeps its '=', so an added "PATH=/x" drops the inherited "PATH=/usr/bin" but leaves
    // "PATHS=1" alone.
    const std::string_view name = entry.substr(0, entry.find('=') + 1);
    const bool replaced =
        std::any_of(added.begin(), added.end(), [&](const std::string& a) { return a.rfind(name, 0) == 0; });
    if (!replaced) out.emplace_back(entry);
  }
  return out;
}

pid_t spawn_quarn_invoke(const std::vector<std::string>& args, const std::filesystem::path& out,
                         const std::vector<std::string>& environment = {}) {
  std::vector<std::string> all = {quarn_invoke_path().string()};
  all.insert(all.end(), args.begin(), args.end());
  // These pointers lead into `all`, which must stay unchanged until posix_spawn has returned.
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Carried out in the child, so the test's own standard output stays where it was.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  std::vector<std::string> env = environment_with(environment);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const bool started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0;
  posix_spawn_file_actions_destroy(&actions);
  return started ? pid : -1;
}

}  // namespace

ToolRun run_quarn_invoke(const std::vector<std::string>& args, const std::vector<std::string>& environment) {
  TempDir scratch;
  // A file instead of a pipe: the child can print any amount without blocking while this side only
  // waits for its end.
  const std::filesystem::path out = scratch / "stdout";
  ToolRun run;
  if (const pid_t pid = spawn_quarn_invoke(args, out, environment); pid > 0) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal has no exit status and gives -1.
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::istringstream text(platform::read_file(out).value_or(""));
  // Empty lines are dropped, so a trailing one cannot become the answer.
  for (std::string line; std::getline(text, line);)
    if (!line.empty()) run.lines.push_back(line);
  return run;
}

pid_t start_quarn_invoke(const std::vector<std::string>& args) {
  return spawn_quarn_invoke(args, "/dev/null");
}

}  // namespace quarn::test
