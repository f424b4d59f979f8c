#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/file_error.h"
#include "base/log.h"
#include "platform/durable.h"
#include "platform/regular_file.h"
#include "platform/uuid.h"

namespace quarn::platform {

std::string temp_name(std::string_view prefix, std::string_view suffix) {
  return std::string(prefix) + new_uuid_v4() + std::string(suffix);
}

namespace {

// The write already failed; a temporary file that cannot go as well is only reported.
void remove_temporary(const std::filesystem::path& temp_path) {
  if (std::remove(temp_path.c_str()) != 0 && errno != ENOENT)
    log_ignored_error("archivo temporal " + temp_path.string() + " no eliminado", std::strerror(errno));
}

}  // namespace

std::optional<AtomicWriteFailure> write_file_atomic(const std::filesystem::path& target,
                                                    std::string_view bytes, const std::string& temp,
                                                    Flush flush) {
  const std::filesystem::path temp_path = target.parent_path() / temp;
  std::FILE* f = std::fopen(temp_path.c_str(), "wb");
  if (!f) return AtomicWriteFailure{AtomicWriteFailure::Stage::WriteTemporary, file_error_text(errno)};
  bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  int write_errno = errno;
  if (ok && std::fflush(f) != 0) {
    ok = false;
    write_errno = errno;
  }
  if (ok && flush == Flush::Now) {
    if (const std::error_code e = flush_file_data(::fileno(f))) {
      ok = false;
      write_errno = e.value();
    }
  } else if (ok) {
    start_writeback(::fileno(f));
  }
  if (std::fclose(f) != 0 && ok) {
    ok = false;
    write_errno = errno;
  }
  if (!ok) {
    remove_temporary(temp_path);
    return AtomicWriteFailure{AtomicWriteFailure::Stage::WriteTemporary, file_error_text(write_errno)};
  }
  if (std::rename(temp_path.c_str(), target.c_str()) != 0) {
    int rename_errno = errno;
    remove_temporary(temp_path);
    return AtomicWriteFailure{AtomicWriteFailure::Stage::Rename, file_error_text(rename_errno)};
  }
  if (flush == Flush::Now)
    if (const std::error_code e = flush_folder(target.parent_path()))
      return AtomicWriteFailure{AtomicWriteFailure::Stage::Rename, file_error_text(e)};
  return std::nullopt;
}

std::optional<std::string> read_file(const std::filesystem::path& path, std::string* error,
                                     std::uintmax_t max_bytes) {
  std::error_code ec;
  auto bytes = read_regular_file(path, ec, max_bytes);
  if (!bytes && error) *error = read_failure_text(ec);
  return bytes;
}

}  // namespace quarn::platform
