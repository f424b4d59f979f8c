#pragma once
// Timed child processes: the tools a benchmark compares with, and quarn-invoke itself.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/https_fixture_server.h"

namespace quarn::bench {

struct ChildRun {
  double seconds = 0;     // wall time from the start to the exit
  long peak_rss_kib = 0;  // the child's own peak resident size, read while it runs
};

// Runs a program (a bare name is looked up in PATH) with both its outputs sent to `log`, or left
// to this program's own without one. A program that cannot start or does not exit with 0 ends
// the benchmark with a message saying so (and naming the log).
ChildRun run(const std::vector<std::string>& args, const std::optional<std::filesystem::path>& log);

// Writes back everything the machine holds unwritten (sync), so that a timed step that flushes
// its disk before it answers does not also pay for what the benchmark wrote to set it up.
void settle_disk();

// One download of a `curl --parallel` run.
struct Fetch {
  std::string url;
  std::filesystem::path output;
};

// `curl --parallel` fetching every URL into its file, `parallel` at a time, with the loopback
// server standing in for `hosts` and trusted through its CA; the list is written to `config`
// first. `http1_1` pins the protocol as our own client does.
ChildRun curl_parallel(const test::HttpsFixtureServer& server, const std::vector<std::string>& hosts,
                       const std::vector<Fetch>& fetches, int parallel, bool http1_1,
                       const std::filesystem::path& config, const std::optional<std::filesystem::path>& log);

// The start of a quarn-invoke command line on the data folder `data`, trusting the loopback
// server and sent to it for `hosts`; the command and its arguments follow.
std::vector<std::string> invoke_args(const std::string& invoke, const std::filesystem::path& data,
                                     const test::HttpsFixtureServer& server,
                                     const std::vector<std::string>& hosts);

// The arguments of install_minecraft_instance for a vanilla game with the Java the installation finds.
std::string vanilla_install_args(const std::string& instance_id, const std::string& version);

}  // namespace quarn::bench
