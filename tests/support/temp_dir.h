#pragma once
// A fresh directory under the system temp folder, removed with everything in it at the end.
#include <filesystem>

namespace quarn::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& rel) const { return path_ / rel; }

 private:
  std::filesystem::path path_;
};

// The real third-party fixtures beside the checkout (../shared/fixtures/real), or empty
// when they are absent; tests that need them skip then.
std::filesystem::path real_fixtures_dir();

}  // namespace quarn::test
