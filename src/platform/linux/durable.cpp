#include "platform/durable.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <vector>

namespace quarn::platform {

namespace fs = std::filesystem;

namespace {

std::array<std::atomic<int>, 3> g_flush_failures{};

std::error_code injected(FlushKind kind) {
  const int e = g_flush_failures[static_cast<std::size_t>(kind)].load(std::memory_order_relaxed);
  return e == 0 ? std::error_code{} : std::error_code(e, std::generic_category());
}

// The one folder whose flushes fail, by its device and inode.
std::atomic<int> g_folder_flush_failure{0};
std::atomic<dev_t> g_failing_folder_device{0};
std::atomic<ino_t> g_failing_folder_inode{0};

std::error_code injected_for_folder(int folder_fd) {
  const int e = g_folder_flush_failure.load(std::memory_order_relaxed);
  if (e == 0) return {};
  struct stat st {};
  if (::fstat(folder_fd, &st) != 0 || st.st_dev != g_failing_folder_device.load() ||
      st.st_ino != g_failing_folder_inode.load())
    return {};
  return {e, std::generic_category()};
}

std::error_code last_error() {
  return {errno, std::generic_category()};
}

// A file system that has turned read-only takes nothing more, and Linux answers a flush on it with
// success without writing a byte: ext4 mounted errors=remount-ro turns so on an I/O error, on the
// kernels that then mark the whole file system read-only. So a flush of `fd` holds only while its
// file system still takes writes. One that cannot tell is taken at its flush's word.
std::error_code read_only_disk_error(int fd) {
  struct statvfs st {};
  if (::fstatvfs(fd, &st) == 0 && (st.f_flag & ST_RDONLY) != 0) return {EROFS, std::generic_category()};
  return {};
}

bool is_folder(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

void set_flush_failure_for_tests(FlushKind kind, int error_number) {
  g_flush_failures[static_cast<std::size_t>(kind)].store(error_number, std::memory_order_relaxed);
}

void set_folder_flush_failure_for_tests(const fs::path& folder, int error_number) {
  struct stat st {};
  if (error_number != 0 && ::stat(folder.c_str(), &st) == 0) {
    g_failing_folder_device.store(st.st_dev);
    g_failing_folder_inode.store(st.st_ino);
  }
  g_folder_flush_failure.store(error_number, std::memory_order_relaxed);
}

std::error_code flush_file_data(int fd) {
  if (auto e = injected(FlushKind::FileData)) return e;
  // A failed flush is not retried: the kernel may have dropped the pages it could not write, and
  // a second call that succeeds proves nothing about them.
  if (::fdatasync(fd) != 0) return last_error();
  return read_only_disk_error(fd);
}

std::error_code flush_folder(const fs::path& folder) {
  const UniqueFd fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return last_error();
  return flush_folder(fd.get());
}

std::error_code flush_folder(int folder_fd) {
  if (auto e = injected(FlushKind::Folder)) return e;
  if (auto e = injected_for_folder(folder_fd)) return e;
  if (::fsync(folder_fd) != 0) return last_error();
  return read_only_disk_error(folder_fd);
}

std::error_code create_folders_flushed(const fs::path& folder) {
  fs::path at = folder.lexically_normal();
  if (!at.has_filename()) at = at.parent_path();  // "a/b/" is "a/b"
  std::vector<fs::path> missing;                  // deepest first
  for (;;) {
    struct stat st {};
    if (::stat(at.c_str(), &st) == 0) {
      if (missing.empty() && !S_ISDIR(st.st_mode)) return {EEXIST, std::generic_category()};
      break;  // a file above makes the folder below it fail as "not a folder"
    }
    if (errno != ENOENT) return last_error();
    missing.push_back(at);
    const fs::path up = at.parent_path();
    if (up.empty() || up == at) break;
    at = up;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), 0755) != 0) {
      const int e = errno;
      // Made meanwhile by another thread or process: its name may not be on the disk yet either.
      if (e != EEXIST || !is_folder(*it)) return {e, std::generic_category()};
    }
    if (auto e = flush_folder(it->parent_path())) return e;
  }
  return {};
}

void start_writeback(int fd, std::uint64_t offset, std::uint64_t length) {
  ::sync_file_range(fd, static_cast<off64_t>(offset), static_cast<off64_t>(length), SYNC_FILE_RANGE_WRITE);
}

DiskBarrier::DiskBarrier(const fs::path& folder)
    : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)), open_error_(fd_ ? 0 : errno) {}

DiskBarrier::DiskBarrier(int folder_fd)
    : fd_(::openat(folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)), open_error_(fd_ ? 0 : errno) {}

std::error_code DiskBarrier::flush() const {
  if (!fd_) return {open_error_, std::generic_category()};
  if (auto e = injected(FlushKind::Disk)) return e;
  if (::syncfs(fd_.get()) != 0) return last_error();
  return read_only_disk_error(fd_.get());
}

}  // namespace quarn::platform
