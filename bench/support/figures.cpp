/*
 * Small helpers for timing, summarising and file access, with no state between calls.
 */
#include "bench/support/figures.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace quarn::bench {

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double milliseconds_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double mib(std::uint64_t bytes) {
  return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

Spread spread(std::vector<double> values) {
  // Without values there is no front or back to read, so all three figures stay 0.
  if (values.empty()) return {};
  std::sort(values.begin(), values.end());
  // For 1, 2, 3, 4 the index is 4 / 2 = 2, which gives 3 as the median.
  return {values[values.size() / 2], values.front(), values.back()};
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened reads as an empty string.
  return {std::istreambuf_iterator<char>(in), {}};
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace quarn::bench
