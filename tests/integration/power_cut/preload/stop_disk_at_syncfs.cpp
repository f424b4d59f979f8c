// Loaded into quarn-invoke by the power-cut tests (LD_PRELOAD): right before the program's first
// syncfs, the disk stops, as if it failed just then. The file named by QUARN_STOP_DISK_AT_SYNCFS
// (ext4's error trigger of the disk) is written once; without it nothing changes.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

namespace {

std::atomic<bool> g_stopped{false};

void stop_the_disk() {
  const char* trigger = std::getenv("QUARN_STOP_DISK_AT_SYNCFS");
  if (trigger == nullptr || g_stopped.exchange(true)) return;
  // Where this fails, the test finds a disk that still takes writes.
  const int fd = ::open(trigger, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return;
  static const char kWhy[] = "stopped at the first syncfs by the test\n";
  [[maybe_unused]] const ssize_t wrote = ::write(fd, kWhy, sizeof kWhy - 1);
  ::close(fd);
}

}  // namespace

extern "C" int syncfs(int fd) {
  stop_the_disk();
  using Syncfs = int (*)(int);
  static const auto real = reinterpret_cast<Syncfs>(::dlsym(RTLD_NEXT, "syncfs"));
  return real(fd);
}
