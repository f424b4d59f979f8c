#pragma once
// ZIP archives made by 7-Zip (Debian's 7zip package, installed by scripts/install-deps), so that
// the reader is tested against a writer nobody here wrote.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quarn::test {

inline bool have_seven_zip() {
  return std::system("command -v 7zz >/dev/null 2>&1") == 0;
}

// Everything inside `folder`, compressed with `method` (Copy, Deflate, Deflate64, BZip2, LZMA,
// XZ, ...), written to `archive` and answered as bytes.
inline std::string seven_zip(const std::filesystem::path& folder, std::string_view method,
                             const std::filesystem::path& archive) {
  std::filesystem::remove(archive);
  const std::string command = "cd '" + folder.string() + "' && 7zz a -tzip -mx=9 -mm=" + std::string(method) +
                              " '" + archive.string() + "' . >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("7zz failed: " + command);
  std::ifstream in(archive, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace quarn::test
