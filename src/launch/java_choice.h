#pragma once
// Which Java runs the game: the instance's own path, else the one from the settings, else the
// best runtime found on the machine; and the "[JAVA_REQUIRED:N] …" texts with which the page
// offers to install the Java that is missing.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace quarn::launch {

struct JavaCandidate {
  std::string path;
  std::uint32_t major_version = 0;
};

struct ChosenJava {
  std::string path;
  std::uint32_t major_version = 0;
};

// How the choice reaches the machine; the launch passes the Java module's scan and probe.
struct JavaLookup {
  // The major version of an executable; any failure means it does not run.
  std::function<Result<std::uint32_t>(const std::string& path)> probe;
  // Every runtime found, highest major first (managed first among equals).
  std::function<Result<std::vector<JavaCandidate>>()> scan;
};

// `instance_path` wins over `request_path` when it is not blank; `required` is the major version
// the game asks for.
Result<ChosenJava> choose_java(const std::optional<std::string>& instance_path,
                               const std::optional<std::string>& request_path, std::uint32_t required,
                               const JavaLookup& lookup);

}  // namespace quarn::launch
