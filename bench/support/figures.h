#pragma once
// Clocks, sizes and files as the benchmark programs measure and print them.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quarn::bench {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start);
double milliseconds_since(Clock::time_point start);

// Bytes in MiB.
double mib(std::uint64_t bytes);

// The middle value (the upper one of an even count) and the extremes of some timings.
struct Spread {
  double median = 0;
  double min = 0;
  double max = 0;
};
Spread spread(std::vector<double> values);

// Whole files; the folders above a written file are made first.
std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& bytes);

}  // namespace quarn::bench
