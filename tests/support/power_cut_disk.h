#pragma once
// A real disk whose power can be cut: an ext4 image of the test's own on a free loop device,
// mounted in a mount namespace private to the calling thread (the processes it starts see it,
// nobody else does) with `errors=remount-ro,commit=1,noauto_da_alloc`. The journal commits every
// second, and ext4 does not write a file's bytes early because it replaces another one, so what
// reaches the disk is what its writer forced there. stop() makes ext4 stop the disk where it
// stands, as an I/O error does (its error trigger: the journal is aborted and nothing more is
// written, dirty pages included); cut_power() stops it, unmounts it, checks it with e2fsck as a
// boot after a power cut does and mounts it again at the same place.
//
// Needs root, a loop device, mkfs.ext4, e2fsck and ext4's error trigger; where one is missing,
// ready() is false and why() says so, for a skip. Nothing is left behind however the test ends:
// the mount goes with the namespace and the loop device detaches itself once its last user is gone.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/private_mounts.h"
#include "support/temp_dir.h"

namespace quarn::test {

class PowerCutDisk {
 public:
  explicit PowerCutDisk(std::size_t megabytes = 256);
  ~PowerCutDisk();
  PowerCutDisk(const PowerCutDisk&) = delete;
  PowerCutDisk& operator=(const PowerCutDisk&) = delete;

  bool ready() const { return why_.empty(); }
  const std::string& why() const { return why_; }
  // The mount point.
  const std::filesystem::path& path() const { return mount_point_; }
  std::filesystem::path operator/(const std::filesystem::path& rel) const { return mount_point_ / rel; }
  // The loop device, as /sys/fs/ext4 names it ("loop3").
  const std::string& device_name() const { return device_name_; }

  // Forces everything written so far onto the disk (syncfs): for what a test sets up before the
  // step it cuts the power after. Answers "" or what failed.
  std::string flush();
  // Stops the disk and leaves it mounted: from here on it takes nothing more, and what is read
  // from it comes from memory. Answers "" or what failed.
  std::string stop();
  // The file whose writing stops the disk (ext4's error trigger), for a process that stops it itself.
  std::filesystem::path stop_trigger() const;
  // Stops the disk, checks it and mounts it again. Answers "" or what failed; e2fsck's exit
  // status is kept in fsck_status().
  std::string cut_power();
  int fsck_status() const { return fsck_status_; }

 private:
  std::string set_up(std::size_t megabytes);
  std::string attach_loop_device();
  std::string mount(const char* options);
  // Runs a program with its output in a log file beside the image; answers its exit status
  // (-1 when it could not be started or did not exit) and fills `output` with what it printed.
  int run(const std::vector<std::string>& argv, std::string& output);

  TempDir folder_;
  // Left after the disk is unmounted and its device let go (members go in reverse order).
  std::optional<PrivateMounts> mounts_;
  std::filesystem::path mount_point_;
  std::string device_;
  std::string device_name_;
  std::string why_;
  int loop_fd_ = -1;
  bool mounted_ = false;
  int fsck_status_ = -1;
};

}  // namespace quarn::test
