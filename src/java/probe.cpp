/*
 * Works out a Java major version from text, first from a file beside the runtime and, failing
 * that, from the program's own output. Both parsers hand a callback to first_line_value, which
 * stops at the first line that yields a number, and both finish in parse_major_number.
 * probe_java_executable ties them together: nothing is run when the release file already answers,
 * and a file that is absent, unreadable or without a usable line just leads on to the run.
 */
#include "java/probe.h"

#include <filesystem>
#include <limits>

#include "base/text.h"
#include "base/utf8.h"
#include "platform/atomic_file.h"
#include "platform/process.h"

namespace quarn::java {

namespace {

constexpr std::uintmax_t kReleaseFileCap = 1024 * 1024;
constexpr std::string_view kReleaseKey = "JAVA_VERSION=";
constexpr std::string_view kPropertyKey = "java.specification.version";

// Calls `each` with every line of `text`, trimmed; stops when it answers a value.
template <class F>
std::optional<std::uint32_t> first_line_value(std::string_view text, F each) {
  // The piece after the last newline is offered too, so a final line without one still counts. A
  // line that gives no value doesn't end the search.
  while (true) {
    const std::size_t end = text.find('\n');
    if (auto value = each(trim_unicode(text.substr(0, end)))) return value;
    if (end == std::string_view::npos) return std::nullopt;
    text.remove_prefix(end + 1);
  }
}

std::string_view strip_surrounding(std::string_view text, char c) {
  while (!text.empty() && text.front() == c) text.remove_prefix(1);
  while (!text.empty() && text.back() == c) text.remove_suffix(1);
  return text;
}

std::string probe_failure(const std::string& path, const std::string& cause) {
  return "No se encontró Java ('" + path + "'). Instala Java o indica su ruta en Ajustes: " + cause;
}

}  // namespace

std::optional<std::uint32_t> parse_major_number(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Tested after each digit, so the 64-bit value can't wrap before the test: "4294967296" is
    // refused at its tenth digit.
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

std::optional<std::uint32_t> major_from_release(std::string_view release_text) {
  return first_line_value(release_text, [](std::string_view line) -> std::optional<std::uint32_t> {
    if (!line.starts_with(kReleaseKey)) return std::nullopt;
    std::string_view value = trim_unicode(line.substr(kReleaseKey.size()));
    // Double quotes come off before single ones, so '17' inside double quotes gives 17, while the
    // reverse nesting keeps its double quotes and gives nothing.
    value = strip_surrounding(strip_surrounding(value, '"'), '\'');
    // Before Java 9 the version was written 1.N.
    if (value.starts_with("1.") && value.size() > 2) {
      value.remove_prefix(2);
      return parse_major_number(value.substr(0, value.find('.')));
    }
    // The cut drops update and build parts: "21.0.2" gives 21 and "17-ea" gives 17.
    return parse_major_number(value.substr(0, value.find_first_of("._+-")));
  });
}

std::optional<std::uint32_t> major_from_properties(std::string_view output) {
  return first_line_value(output, [](std::string_view line) -> std::optional<std::uint32_t> {
    if (!line.starts_with(kPropertyKey)) return std::nullopt;
    const std::size_t equals = line.find('=', kPropertyKey.size());
    if (equals == std::string_view::npos) return std::nullopt;
    std::string_view value = trim_unicode(line.substr(equals + 1));
    // "1.8" becomes 8. Nothing is cut after the number here, so a value such as "17.0" gives
    // nothing.
    if (value.starts_with("1.")) value.remove_prefix(2);
    return parse_major_number(value);
  });
}

Result<std::uint32_t> probe_java_executable(const std::string& path) {
  const std::filesystem::path exe(path);
  // "/opt/jdk/bin/java" leads to "/opt/jdk/release"; a bare "java" or "bin/java" has too few
  // levels and goes straight to the run.
  if (exe.has_parent_path() && exe.parent_path().has_parent_path()) {
    const auto release = exe.parent_path().parent_path() / "release";
    if (auto text = platform::read_file(release, nullptr, kReleaseFileCap))
      if (auto major = major_from_release(*text)) return *major;
  }

  platform::ProcessOptions options;
  options.timeout = kProbeTimeout;
  options.max_output_bytes = 1024 * 1024;
  const auto run = platform::run_process(path, {"-XshowSettings:properties", "-version"}, options);
  if (!run) return fail(probe_failure(path, run.error()));
  // Tested before the output is parsed, so whatever a hung process printed is not used.
  if (run->timed_out)
    return fail(probe_failure(path, "no respondió en " + std::to_string(kProbeTimeout.count()) + " s"));
  // Java prints these settings on the error stream, so both outputs are searched. The newline
  // keeps the last line of one from merging with the first of the other.
  if (auto major = major_from_properties(utf8_lossy(run->out) + "\n" + utf8_lossy(run->err))) return *major;
  return fail("No se pudo detectar la versión de Java instalada.");
}

}  // namespace quarn::java
