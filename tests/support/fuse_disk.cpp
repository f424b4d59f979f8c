#include "support/fuse_disk.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace quarn::test {

namespace fs = std::filesystem;

namespace {

constexpr long kFuseMagic = 0x65735546;
// A hang backstop for bindfs to mount or to end after its unmount (it takes milliseconds).
constexpr auto kBackstop = std::chrono::seconds(30);

bool is_fuse(const fs::path& where) {
  struct statfs st {};
  return ::statfs(where.c_str(), &st) == 0 && st.f_type == kFuseMagic;
}

// Whether `pid` ended within the backstop (it is reaped then).
bool ended_within_backstop(pid_t pid) {
  const auto until = std::chrono::steady_clock::now() + kBackstop;
  while (std::chrono::steady_clock::now() < until) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace

FuseDisk::FuseDisk(fs::path backing, fs::path where) : where_(std::move(where)) {
  fs::create_directories(backing);
  fs::create_directories(where_);
  const int device = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
  if (device < 0) {
    why_ = std::string("/dev/fuse cannot be opened (") + std::strerror(errno) + "): no FUSE file system here";
    return;
  }
  ::close(device);
  const char* const program = "/usr/bin/bindfs";
  if (::access(program, X_OK) != 0) {
    why_ = "bindfs is not installed (scripts/install-deps installs it)";
    return;
  }
  mounts_.emplace();
  if (!mounts_->entered()) {
    why_ = mounts_->why();
    return;
  }
  // In the foreground, so that it is this process's child and ends when the disk is unmounted.
  std::vector<std::string> args = {program, "-f", backing.string(), where_.string()};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  if (::posix_spawn(&server_, program, nullptr, nullptr, argv.data(), environ) != 0) {
    server_ = -1;
    why_ = "bindfs could not be started";
    return;
  }
  const auto until = std::chrono::steady_clock::now() + kBackstop;
  while (!is_fuse(where_) && std::chrono::steady_clock::now() < until) {
    if (::waitpid(server_, nullptr, WNOHANG) == server_) {
      server_ = -1;
      why_ = "bindfs ended without mounting";
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  mounted_ = is_fuse(where_);
  if (!mounted_) why_ = "bindfs did not mount within the backstop";
}

FuseDisk::~FuseDisk() {
  // Unmounted before the namespace (mounts_) is left; its server ends with it.
  if (mounted_ && ::umount2(where_.c_str(), 0) != 0) ::umount2(where_.c_str(), MNT_DETACH);
  if (server_ > 0 && !ended_within_backstop(server_)) {
    ::kill(server_, SIGKILL);
    ::waitpid(server_, nullptr, 0);
  }
}

}  // namespace quarn::test
