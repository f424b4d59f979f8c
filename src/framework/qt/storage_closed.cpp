#include "framework/qt/storage_closed.h"

#include <fcntl.h>
#include <unistd.h>

#include <thread>

namespace quarn::framework::qt {

bool wait_until_local_storage_closed(const std::filesystem::path& storage_dir,
                                     std::chrono::milliseconds backstop) {
  const std::filesystem::path lock = storage_dir / "Local Storage" / "leveldb" / "LOCK";
  const int fd = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return true;
  // An open file description's lock test sees the web engine's record lock although it is this
  // process's own. The descriptor is closed only once that lock is gone: closing it would drop it.
  const auto deadline = std::chrono::steady_clock::now() + backstop;
  for (;;) {
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_GETLK, &probe) != 0) return false;
    if (probe.l_type == F_UNLCK) return ::close(fd), true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace quarn::framework::qt
