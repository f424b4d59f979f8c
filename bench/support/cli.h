#pragma once
// The command line and the work folder of a benchmark program.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_dir.h"

namespace quarn::bench {

class WorkDir;

// Sets one option's variable from its value; false when the value does not read as one.
using OptionSetter = std::function<bool(const std::string& value)>;
OptionSetter option_setter(int& target);  // a whole number
OptionSetter option_setter(std::string& target);
OptionSetter option_setter(WorkDir& target);

// Reads options of the form `--name VALUE` into `setters`, bound in the order in which `usage`
// ("bench_x [--rounds R] [--work DIR]") names the options. On an unknown option, a missing value
// or a number that does not read as one, prints what is wrong and the usage line and ends the
// program with status 2.
void parse_command_line(std::string_view usage, int argc, char** argv,
                        const std::vector<OptionSetter>& setters);

template <class... Targets>
void parse_command_line(std::string_view usage, int argc, char** argv, Targets&... targets) {
  parse_command_line(usage, argc, argv, std::vector<OptionSetter>{option_setter(targets)...});
}

// "usage: " and `usage`, to standard error.
void print_usage(std::string_view usage);

// The folder a benchmark works in: the one given on the command line (created, and kept
// afterwards), or else a fresh temporary one, made at the first use and removed at the end.
class WorkDir {
 public:
  void set(const std::filesystem::path& given);
  const std::filesystem::path& path() const;
  std::filesystem::path operator/(const std::filesystem::path& rel) const { return path() / rel; }

 private:
  mutable std::optional<test::TempDir> temp_;
  mutable std::filesystem::path path_;
};

}  // namespace quarn::bench
