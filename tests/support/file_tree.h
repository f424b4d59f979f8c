#pragma once
// Every file and folder under a folder, each file with the digest of its bytes: what a step wrote
// there, to compare before and after. Header-only: it uses the back end's digest, which the tests
// that include it link.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "security/digest.h"

namespace quarn::test {

inline std::map<std::string, std::string> tree_of(const std::filesystem::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file()) {
      out[entry.path().native()] = "<folder>";
      continue;
    }
    std::ifstream in(entry.path(), std::ios::binary);
    out[entry.path().native()] = security::sha256_hex(std::string(std::istreambuf_iterator<char>(in), {}));
  }
  return out;
}

}  // namespace quarn::test
