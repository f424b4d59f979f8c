#pragma once
// Runs the real quarn-invoke tool as a child process, the way a reviewer runs it, and
// collects what it printed: one JSON line per event and the answer last.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace quarn::test {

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

// Starts quarn-invoke with `args` and returns at once with its process id (-1 when it could not
// be started); its standard output is discarded. The caller waits for it.
pid_t start_quarn_invoke(const std::vector<std::string>& args);

}  // namespace quarn::test
