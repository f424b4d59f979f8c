#pragma once
// Unpacking the native libraries of a game version, flat, into its `natives` folder. The jars
// come from outside, so entries are counted, bytes are bounded and every name is checked.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace quarn::install {

struct NativesJar {
  std::filesystem::path jar;
  std::vector<std::string> exclude;  // entry-name prefixes to skip
};

struct NativesLimits {
  std::size_t max_entries = 2000;                 // per jar
  std::uint64_t max_bytes_per_jar = 268'435'456;  // written from one jar
};

// True for an entry that is a native library to keep: not a folder, not under META-INF/,
// not under an excluded prefix, and ending in ".dll", ".so" or ".dylib" (case-sensitive).
bool is_native_entry(std::string_view name, const std::vector<std::string>& exclude);

// Blocking. Missing jars are skipped; the first problem ends the extraction with its text.
Result<void> extract_natives(const std::filesystem::path& natives_dir, const std::vector<NativesJar>& jars,
                             const NativesLimits& limits = {});

}  // namespace quarn::install
