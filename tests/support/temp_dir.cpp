/*
 * Makes a uniquely named folder per object and deletes its whole tree on destruction.
 */
#include "support/temp_dir.h"

#include <cstdlib>
#include <string>

namespace quarn::test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quarn-test-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's, hence the mutable buffer.
  char* made = mkdtemp(pattern.data());
  if (!made) std::abort();
  path_ = made;
}

TempDir::~TempDir() {
  // Taking the error code keeps a failed removal from throwing in the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path real_fixtures_dir() {
  std::filesystem::path dir =
      std::filesystem::path(QUARN_SOURCE_DIR).parent_path() / "shared" / "fixtures" / "real";
  std::error_code ec;
  return std::filesystem::is_directory(dir, ec) ? dir : std::filesystem::path{};
}

}  // namespace quarn::test
