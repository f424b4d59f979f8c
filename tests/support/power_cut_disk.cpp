/*
 * Builds an ext4 disk from an image file, a loop device and a private mount, then stops, checks
 * and remounts it on request. The constructor runs the whole set-up and keeps the first failure as
 * text; an empty text means the disk is ready, and the other steps report in the same way. The
 * device name found while attaching leads to ext4's error trigger, which stop() writes and
 * cut_power() relies on. The mount lives in the calling thread's namespace, so the object has to
 * be used and destroyed on the thread that made it.
 */
#include "support/power_cut_disk.h"

#include <fcntl.h>
#include <linux/loop.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

extern char** environ;

namespace quarn::test {

namespace fs = std::filesystem;

namespace {

std::string errno_text(const std::string& step) {
  return step + ": " + std::strerror(errno);
}

// The program on PATH or in the system folders a non-login root shell may not have on it.
fs::path find_program(const std::string& name) {
  // An unset PATH counts as empty, which leaves just the two system folders. With PATH
  // "/usr/bin:/bin", e2fsck is looked for in /usr/bin, /bin, /usr/sbin and /sbin, in that order.
  std::istringstream path(std::getenv("PATH") ? std::getenv("PATH") : "");
  std::vector<std::string> dirs;
  for (std::string dir; std::getline(path, dir, ':');) dirs.push_back(dir);
  for (const char* system : {"/usr/sbin", "/sbin"}) dirs.emplace_back(system);
  for (const std::string& dir : dirs) {
    const fs::path candidate = fs::path(dir) / name;
    if (!dir.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// How ext4's error trigger of a device is reached.
fs::path trigger_of(const std::string& device_name) {
  return fs::path("/sys/fs/ext4") / device_name / "trigger_fs_error";
}

}  // namespace

// folder_ is declared before mount_point_, so it already exists when the path is built from it.
PowerCutDisk::PowerCutDisk(std::size_t megabytes) : mount_point_(folder_ / "disk") {
  why_ = set_up(megabytes);
}

PowerCutDisk::~PowerCutDisk() {
  // MNT_DETACH takes the mount away even while a file on it is still open, as after a test that
  // failed halfway.
  if (mounted_) ::umount2(mount_point_.c_str(), MNT_DETACH);
  // The device was attached to clear itself: closing the last descriptor detaches it.
  if (loop_fd_ >= 0) ::close(loop_fd_);
}

std::string PowerCutDisk::set_up(std::size_t megabytes) {
  if (::geteuid() != 0)
    return "a disk whose power is cut needs root (uid " + std::to_string(::geteuid()) + ")";
  for (const char* program : {"mkfs.ext4", "e2fsck"})
    if (find_program(program).empty()) return std::string(program) + " is missing (Debian's e2fsprogs)";
  if (!fs::is_directory("/sys/fs/ext4")) return "the kernel has no ext4 (/sys/fs/ext4 is missing)";

  const fs::path image = folder_ / "disk.img";
  {
    const int fd = ::open(image.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return errno_text("open " + image.string());
    // The shift turns megabytes into bytes: 256 << 20 is 268435456. ftruncate only sets the
    // length, so the image takes up real space as blocks are written.
    const bool sized = ::ftruncate(fd, static_cast<off_t>(megabytes) << 20) == 0;
    ::close(fd);
    if (!sized) return errno_text("ftruncate " + image.string());
  }
  std::string output;
  if (run({"mkfs.ext4", "-q", "-F", image.string()}, output) != 0) return "mkfs.ext4 failed: " + output;
  fs::create_directories(mount_point_);

  // The namespace must be private before the first mount, or the disk would show up in the rest of
  // the system.
  mounts_.emplace();
  if (!mounts_->entered()) return mounts_->why();

  if (std::string failed = attach_loop_device(); !failed.empty()) return failed;
  if (std::string failed = mount("errors=remount-ro,commit=1,noauto_da_alloc"); !failed.empty())
    return failed;
  // ext4 creates the device's folder under /sys/fs/ext4 when it mounts it, so the trigger can be
  // looked for only now.
  if (::access(trigger_of(device_name_).c_str(), W_OK) != 0)
    return errno_text("ext4's error trigger " + trigger_of(device_name_).string());
  return {};
}

std::string PowerCutDisk::attach_loop_device() {
  const int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
  if (control < 0) return errno_text("open /dev/loop-control");
  const fs::path image = folder_ / "disk.img";
  const int image_fd = ::open(image.c_str(), O_RDWR | O_CLOEXEC);
  std::string failed = image_fd < 0 ? errno_text("open " + image.string()) : "";
  // Another process may take the free device between the question and the claim: ask again.
  for (int attempt = 0; failed.empty() && loop_fd_ < 0; ++attempt) {
    const int number = ::ioctl(control, LOOP_CTL_GET_FREE);
    if (number < 0) {
      failed = errno_text("LOOP_CTL_GET_FREE");
      break;
    }
    const std::string device = "/dev/loop" + std::to_string(number);
    const int fd = ::open(device.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
      failed = errno_text("open " + device);
      break;
    }
    // LOOP_CONFIGURE attaches the image and sets the flags in one call. With autoclear the device
    // lasts as long as something uses it, so loop_fd_ stays open: it keeps the device attached in
    // cut_power() between the unmount and the new mount.
    loop_config config{};
    config.fd = static_cast<__u32>(image_fd);
    config.info.lo_flags = LO_FLAGS_AUTOCLEAR;
    if (::ioctl(fd, LOOP_CONFIGURE, &config) == 0) {
      loop_fd_ = fd;
      device_ = device;
      device_name_ = "loop" + std::to_string(number);
    } else {
      const bool taken = errno == EBUSY;
      // An empty text keeps the loop going. Attempts 0 to 19 may find the device taken; the 21st
      // reports the error. The text is made before close(), which could change errno.
      failed = taken && attempt < 20 ? "" : errno_text("LOOP_CONFIGURE " + device);
      ::close(fd);
    }
  }
  // The loop device holds its own reference to the image, so this descriptor is no longer needed.
  if (image_fd >= 0) ::close(image_fd);
  ::close(control);
  return failed;
}

std::string PowerCutDisk::mount(const char* options) {
  if (::mount(device_.c_str(), mount_point_.c_str(), "ext4", MS_NOSUID | MS_NODEV, options) != 0)
    return errno_text("mount " + device_ + " (" + options + ")");
  mounted_ = true;
  return {};
}

std::string PowerCutDisk::flush() {
  // syncfs writes out the whole filesystem its descriptor belongs to, so the mount point's folder
  // will do.
  const int fd = ::open(mount_point_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno_text("open " + mount_point_.string());
  const bool flushed = ::syncfs(fd) == 0;
  ::close(fd);
  return flushed ? "" : errno_text("syncfs " + mount_point_.string());
}

fs::path PowerCutDisk::stop_trigger() const {
  return trigger_of(device_name_);
}

std::string PowerCutDisk::stop() {
  {
    std::ofstream trigger(trigger_of(device_name_));
    // The flush sends the text to the kernel now, so that the check below sees a refused write.
    trigger << "stopped by the test\n" << std::flush;
    if (!trigger) return "writing " + trigger_of(device_name_).string() + " failed";
  }
  // Here a failed open is the good outcome: a disk that still creates a file has not stopped.
  const fs::path probe = mount_point_ / ".after-the-stop";
  if (const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644); fd >= 0) {
    ::close(fd);
    return "the disk still takes new files after ext4's error trigger";
  }
  return {};
}

std::string PowerCutDisk::cut_power() {
  if (std::string failed = stop(); !failed.empty()) return failed;
  // Without MNT_DETACH this fails while a file on the disk is open, so the test must close its own
  // files and end its child processes there first.
  if (::umount2(mount_point_.c_str(), 0) != 0) return errno_text("umount " + mount_point_.string());
  // Cleared before the check, so that the destructor does not unmount again if e2fsck or the new
  // mount fails.
  mounted_ = false;
  std::string output;
  fsck_status_ = run({"e2fsck", "-fy", device_}, output);
  // 0: clean; 1 and 2: errors corrected. Anything else leaves the disk unusable.
  if (fsck_status_ < 0 || fsck_status_ > 2)
    return "e2fsck -fy " + device_ + " ended with " + std::to_string(fsck_status_) + ": " + output;
  // No options this time: those of the first mount hold up to the first cut.
  return mount("");
}

int PowerCutDisk::run(const std::vector<std::string>& argv, std::string& output) {
  // The log is named after the program, so argv must start with a bare name such as "e2fsck", and
  // a later run of the same program overwrites it.
  const fs::path log = folder_ / (argv.front() + ".log");
  std::vector<std::string> args = argv;
  args.front() = find_program(argv.front()).string();
  std::vector<char*> raw;
  for (std::string& arg : args) raw.push_back(arg.data());
  raw.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // File actions run in order: standard error joins the log only because standard output already
  // points there.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = 0;
  const bool started = ::posix_spawn(&pid, raw.front(), &actions, nullptr, raw.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (started)
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  // Read after the child has ended, when the log is complete.
  std::ifstream in(log);
  output.assign(std::istreambuf_iterator<char>(in), {});
  return started && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace quarn::test
