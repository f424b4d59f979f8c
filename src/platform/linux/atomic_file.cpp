#include "platform/atomic_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/uuid.h"

namespace quarn::platform {

std::string temp_name(std::string_view prefix, std::string_view suffix) {
  return std::string(prefix) + new_uuid_v4() + std::string(suffix);
}

std::optional<AtomicWriteFailure> write_file_atomic(const std::filesystem::path& target,
                                                    std::string_view bytes, const std::string& temp) {
  const std::filesystem::path temp_path = target.parent_path() / temp;
  std::FILE* f = std::fopen(temp_path.c_str(), "wb");
  if (!f) return AtomicWriteFailure{AtomicWriteFailure::Stage::WriteTemporary, std::strerror(errno)};
  bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  int write_errno = errno;
  if (std::fclose(f) != 0 && ok) {
    ok = false;
    write_errno = errno;
  }
  if (!ok) {
    std::remove(temp_path.c_str());
    return AtomicWriteFailure{AtomicWriteFailure::Stage::WriteTemporary, std::strerror(write_errno)};
  }
  if (std::rename(temp_path.c_str(), target.c_str()) != 0) {
    int rename_errno = errno;
    std::remove(temp_path.c_str());
    return AtomicWriteFailure{AtomicWriteFailure::Stage::Rename, std::strerror(rename_errno)};
  }
  return std::nullopt;
}

std::optional<std::string> read_file(const std::filesystem::path& path, std::string* error) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    if (error) *error = std::strerror(errno);
    return std::nullopt;
  }
  std::string out;
  char buffer[64 * 1024];
  std::size_t n = 0;
  // A folder opens fine but fails on the first read (EISDIR); any read error fails the whole read.
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
  const bool failed = std::ferror(f) != 0;
  const int read_errno = errno;
  std::fclose(f);
  if (failed) {
    if (error) *error = std::strerror(read_errno);
    return std::nullopt;
  }
  return out;
}

}  // namespace quarn::platform
