/*
 * Turns a usage line and a list of setters into parsed options, and keeps the folder a benchmark
 * works in. The usage text is the single source of option names: the names read out of it are
 * paired by position with the setters, and each setter writes straight into the caller's variable.
 * Bad input ends the program here, so a caller goes on only with values that were accepted.
 */
#include "bench/support/cli.h"

#include <charconv>
#include <cstdlib>
#include <iostream>

namespace quarn::bench {

OptionSetter option_setter(int& target) {
  return [&target](const std::string& value) {
    int n = 0;
    const char* end = value.data() + value.size();
    const auto [at, ec] = std::from_chars(value.data(), end, n);
    // The whole value has to be consumed: "12x" stops at the x and is refused, as are an empty
    // value and one too large for int. The target keeps its default then.
    if (ec != std::errc() || at != end) return false;
    target = n;
    return true;
  };
}

OptionSetter option_setter(std::string& target) {
  return [&target](const std::string& value) {
    target = value;
    return true;
  };
}

OptionSetter option_setter(WorkDir& target) {
  return [&target](const std::string& value) {
    target.set(value);
    return true;
  };
}

namespace {

// The options a usage line names, in order: the words after each "[".
std::vector<std::string> flags_of(std::string_view usage) {
  std::vector<std::string> flags;
  for (std::size_t at = usage.find('['); at != std::string_view::npos; at = usage.find('[', at + 1)) {
    const std::size_t end = usage.find_first_of(" ]", at + 1);
    flags.emplace_back(usage.substr(at + 1, end - at - 1));
  }
  return flags;
}

}  // namespace

void parse_command_line(std::string_view usage, int argc, char** argv,
                        const std::vector<OptionSetter>& setters) {
  const std::vector<std::string> flags = flags_of(usage);
  // A mismatch is a mistake in the calling program, not in what the user typed, hence abort rather
  // than status 2.
  if (flags.size() != setters.size()) {
    std::cerr << "the usage line \"" << usage << "\" names " << flags.size() << " options for "
              << setters.size() << " variables\n";
    std::abort();
  }
  const std::string_view program = usage.substr(0, usage.find(' '));
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    std::size_t k = 0;
    while (k < flags.size() && flags[k] != flag) ++k;
    std::string problem;
    if (k == flags.size())
      problem = "unknown option " + flag;
    else if (i + 1 >= argc)
      problem = flag + " needs a value";
    else if (!setters[k](argv[++i]))
      problem = flag + " takes a whole number, not \"" + argv[i] + "\"";
    if (!problem.empty()) {
      std::cerr << program << ": " << problem << "\n";
      print_usage(usage);
      std::exit(2);
    }
  }
}

void print_usage(std::string_view usage) {
  std::cerr << "usage: " << usage << "\n";
}

void WorkDir::set(const std::filesystem::path& given) {
  temp_.reset();
  path_ = given;
  std::filesystem::create_directories(path_);
}

const std::filesystem::path& WorkDir::path() const {
  // The chosen path is remembered, so later calls answer the same folder.
  if (path_.empty()) {
    temp_.emplace();
    path_ = temp_->path();
  }
  return path_;
}

}  // namespace quarn::bench
