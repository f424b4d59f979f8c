/*
 * Runs child programs to their end, measuring wall time and peak memory, and builds the command
 * lines they are given. run spawns the program, lets a PeakWatch thread sample its size while
 * wait4 blocks, then joins that thread and returns both figures; a child that cannot start or
 * fails ends the whole process. curl_parallel writes its list of URLs to a file and goes through
 * run, while the argument builders only return text for the caller to use.
 */
#include "bench/support/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "bench/support/figures.h"

extern char** environ;

namespace quarn::bench {

namespace {

// The high-water mark of a running process's resident size, in KiB; 0 once it has ended.
long resident_high_water_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("VmHWM:")) return std::strtol(line.c_str() + 6, nullptr, 10);
  // A child that has exited but is not yet waited for still has a status file, without the VmHWM
  // line, so the loop runs out and ends here too.
  return 0;
}

// The kernel counts the pages of the process that spawned a child (shared with it until its exec)
// in the child's ru_maxrss, so a benchmark that holds a lot would see its own size there. The
// child's own high-water mark is read from /proc every few milliseconds while it runs instead.
class PeakWatch {
 public:
  explicit PeakWatch(pid_t pid)
      : thread_([this, pid] {
          while (!done_) {
            // The maximum keeps the last real reading when a sample taken after the exit comes
            // back as 0.
            peak_ = std::max(peak_.load(), resident_high_water_kib(pid));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
          }
        }) {}
  // Called once the child ended.
  long stop() {
    done_ = true;
    thread_.join();
    return peak_;
  }

 private:
  std::atomic<bool> done_{false};
  std::atomic<long> peak_{0};
  // Declared last because members are initialised in this order: the thread starts at once and
  // reads done_ and peak_, which must exist by then.
  std::thread thread_;
};

}  // namespace

void settle_disk() {
  ::sync();
}

ChildRun run(const std::vector<std::string>& args, const std::optional<std::filesystem::path>& log) {
  std::vector<char*> argv;
  // The pointers lead into the strings of args, which outlive the spawn; args needs at least the
  // program's name.
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (log) {
    posix_spawn_file_actions_addopen(&actions, 1, log->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Standard error shares the open file of standard output, so both write at one offset and do
    // not overwrite each other.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  }
  const auto start = Clock::now();
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    std::cerr << "cannot run " << args[0] << ": " << std::strerror(rc) << "\n";
    std::exit(1);
  }
  PeakWatch watch(pid);
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  // Taken before stop, whose join may wait out a 2 ms sleep that is not the child's time.
  const double seconds = seconds_since(start);
  const long peak = watch.stop();
  // A peak of 0 means no sample caught the child running; the kernel's figure is used then.
  const ChildRun out{seconds, peak > 0 ? peak : usage.ru_maxrss};
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::cerr << args[0] << " failed (status " << status << ")";
    if (log) std::cerr << "; see " << *log;
    std::cerr << "\n";
    std::exit(1);
  }
  return out;
}

ChildRun curl_parallel(const test::HttpsFixtureServer& server, const std::vector<std::string>& hosts,
                       const std::vector<Fetch>& fetches, int parallel, bool http1_1,
                       const std::filesystem::path& config, const std::optional<std::filesystem::path>& log) {
  {
    // The inner block closes the stream, so the whole list is written out before curl opens it.
    std::ofstream cfg(config);
    for (const auto& f : fetches)
      cfg << "url = \"" << f.url << "\"\noutput = \"" << f.output.string() << "\"\n";
  }
  std::vector<std::string> args = {"curl", "--no-progress-meter", "--show-error", "--fail"};
  if (http1_1) args.push_back("--http1.1");
  args.insert(args.end(), {"--create-dirs", "--parallel", "--parallel-max", std::to_string(parallel),
                           "--cacert", server.ca_file().string()});
  for (const auto& host : hosts) {
    args.push_back("--connect-to");
    args.push_back(server.connect_to(host));
  }
  args.push_back("--config");
  args.push_back(config.string());
  return run(args, log);
}

std::vector<std::string> invoke_args(const std::string& invoke, const std::filesystem::path& data,
                                     const test::HttpsFixtureServer& server,
                                     const std::vector<std::string>& hosts) {
  std::vector<std::string> args = {invoke, "--data-dir", data.string(), "--ca-file",
                                   server.ca_file().string()};
  for (const auto& host : hosts) {
    args.push_back("--connect-to");
    args.push_back(server.connect_to(host));
  }
  return args;
}

std::string vanilla_install_args(const std::string& instance_id, const std::string& version) {
  return nlohmann::json{{"instanceId", instance_id},
                        {"mcVersion", version},
                        {"loader", "Vanilla"},
                        {"loaderVersion", nullptr},
                        {"javaPath", nullptr}}
      .dump();
}

}  // namespace quarn::bench
