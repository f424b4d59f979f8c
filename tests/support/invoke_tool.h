#pragma once
// Runs the real quarn-invoke tool as a child process, the way a reviewer runs it, and
// collects what it printed: one JSON line per event and the answer last.
#include <sys/types.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace quarn::test {

class HttpsFixtureServer;

struct ToolRun {
  int exit_code = -1;              // -1 when the tool could not be started or did not exit normally
  std::vector<std::string> lines;  // standard output, line by line

  // The answer line (the last one), or "" when nothing was printed.
  std::string answer() const { return lines.empty() ? std::string() : lines.back(); }
};

// The tool built beside the tests.
std::filesystem::path quarn_invoke_path();

// Runs quarn-invoke with `args` (no shell involved); standard error is left to the test's own.
// `environment` ("NAME=value") is added to the test's own environment, replacing a variable of the
// same name.
ToolRun run_quarn_invoke(const std::vector<std::string>& args,
                         const std::vector<std::string>& environment = {});

// quarn-invoke's arguments for `command` with the JSON `args` on the data folder `data_dir`, trusting
// `server`'s CA and reaching each of `hosts` there under its own name.
std::vector<std::string> invoke_args(const std::filesystem::path& data_dir, const HttpsFixtureServer& server,
                                     std::initializer_list<const char*> hosts, const std::string& command,
                                     const std::string& args);

// Starts quarn-invoke with `args` and returns at once with its process id (-1 when it could not
// be started); its standard output is discarded. The caller waits for it.
pid_t start_quarn_invoke(const std::vector<std::string>& args);

}  // namespace quarn::test
