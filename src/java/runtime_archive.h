#pragma once
// Unpacking a downloaded runtime package (zip, or gzip-compressed tar) into its folder. Entry
// names come from outside: a name that could leave the folder is passed over, links are never
// made, and the number of entries and the bytes written are bounded.
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace quarn::java {

struct ExtractLimits {
  std::uint64_t max_entries = 50'000;
  std::uint64_t max_bytes = 2ULL * 1024 * 1024 * 1024;  // unpacked
};

// False for a name that is absolute, has a drive prefix ("C:", with or without a root) or a
// ".." component; "/" and "\" both separate components. "." components and the empty name pass.
bool is_safe_archive_path(std::string_view name);

// Blocking. Every entry lands at `target` joined with its own relative path (the package's top
// folder included); regular files keep their permission bits (so bin/java stays executable).
// Stops at the first failure, leaving what it wrote.
Result<void> extract_java_archive(const std::filesystem::path& archive, const std::filesystem::path& target,
                                  bool is_zip, const ExtractLimits& limits = {});

}  // namespace quarn::java
