#pragma once
// What an installation left on disk, read back by the tests.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace quarn::test {

inline std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Every regular file below `root`, by its relative path with "/" separators.
inline std::set<std::string> files_below(const std::filesystem::path& root) {
  std::set<std::string> out;
  if (!std::filesystem::exists(root)) return out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root))
    if (e.is_regular_file()) out.insert(std::filesystem::relative(e.path(), root).generic_string());
  return out;
}

}  // namespace quarn::test
