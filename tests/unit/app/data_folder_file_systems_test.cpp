// Whether a data folder can be made and written, told by the check before the window starts, must be
// what happens when the launcher then makes it and writes there: on every kind of file system, for
// root as for a user without privileges.
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sys/mount.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "app/data_folder_check.h"
#include "support/private_mounts.h"
#include "support/small_disk.h"
#include "support/temp_dir.h"

namespace data_folder_file_systems_test {

namespace {

namespace fs = std::filesystem;

constexpr unsigned long kMqueueMagic = 0x19800202;
constexpr unsigned long kFuseControlMagic = 0x65735543;
constexpr uid_t kNobody = 65534;

// What the launcher does with a data folder that the check let through: makes it and writes a file
// there. Whatever it made is removed.
bool can_make_and_write(const fs::path& data_dir) {
  std::error_code error;
  if (!fs::create_directories(data_dir, error)) return false;
  bool written = false;
  {
    std::ofstream file(data_dir / "settings.json");
    written = static_cast<bool>(file << "{}" << std::flush);
  }
  fs::remove_all(data_dir, error);
  return written;
}

struct Verdict {
  bool refused;  // by the check
  bool named;    // as a folder of the kernel
  bool usable;   // in fact
};

Verdict verdict(const fs::path& data_dir) {
  const auto refusal = quarn::app::unwritable_data_folder_message(data_dir);
  const bool named = refusal && refusal->find("es una carpeta del núcleo") != std::string::npos;
  return {refusal.has_value(), named, can_make_and_write(data_dir)};
}

// The verdict for the user `uid` (and the group of the same number), told by a child that becomes it.
Verdict verdict_as(uid_t uid, const fs::path& data_dir) {
  if (uid == ::geteuid()) return verdict(data_dir);
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0) ::_exit(100);
    const Verdict seen = verdict(data_dir);
    ::_exit((seen.refused ? 4 : 0) | (seen.named ? 2 : 0) | (seen.usable ? 1 : 0));
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) > 7) {
    ADD_FAILURE() << "the child for user " << uid << " did not tell (status " << status << ")";
    return {false, false, false};
  }
  const int told = WEXITSTATUS(status);
  return {(told & 4) != 0, (told & 2) != 0, (told & 1) != 0};
}

bool is_on(const fs::path& folder, unsigned long magic) {
  struct statfs about {};
  return ::statfs(folder.c_str(), &about) == 0 && static_cast<unsigned long>(about.f_type) == magic;
}

std::vector<std::string> listing(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) names.push_back(entry.path());
  std::sort(names.begin(), names.end());
  return names;
}

// Each file system where the kernel may or may not let a folder be made, where this machine has it,
// else mounted in a private namespace of the test's own (as root, where "/" is a mount). The
// kernel's own are refused as such, for any user.
TEST(DataFolderFileSystems, TheCheckRefusesExactlyWhereNoFolderCanBeMadeAndWritten) {
  const struct {
    const char* what;
    const char* where;  // where systems mount it; empty: always a mount of the test's own
    const char* type;
    unsigned long magic;
    const char* options;
    bool read_only;
    bool kernel;
  } cases[] = {
      {"mqueue", "/dev/mqueue", "mqueue", kMqueueMagic, "", false, true},
      {"hugetlbfs", "/dev/hugepages", "hugetlbfs", HUGETLBFS_MAGIC, "mode=1777", false, true},
      {"binfmt_misc", "/proc/sys/fs/binfmt_misc", "binfmt_misc", BINFMTFS_MAGIC, "", false, true},
      {"fusectl", "/sys/fs/fuse/connections", "fusectl", kFuseControlMagic, "", false, true},
      {"sysfs", "/sys", "sysfs", SYSFS_MAGIC, "", false, true},
      {"proc", "/proc", "proc", PROC_SUPER_MAGIC, "", false, true},
      {"devpts", "/dev/pts", "devpts", DEVPTS_SUPER_MAGIC, "", false, true},
      {"shared memory", "/dev/shm", "tmpfs", TMPFS_MAGIC, "mode=1777,size=1m", false, false},
      {"a tmpfs open to all", "", "tmpfs", TMPFS_MAGIC, "mode=1777,size=1m", false, false},
      {"a tmpfs of root's", "", "tmpfs", TMPFS_MAGIC, "mode=0755,size=1m", false, false},
      {"a read-only tmpfs", "", "tmpfs", TMPFS_MAGIC, "mode=1777,size=1m", true, false},
  };
  quarn::test::TempDir root;
  fs::permissions(root.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  quarn::test::PrivateMounts mounts;
  std::vector<uid_t> users = {::geteuid()};
  if (::geteuid() == 0) users.push_back(kNobody);
  std::string skipped;
  int checked = 0;
  for (const auto& c : cases) {
    fs::path folder = c.where;
    bool own = false;
    if (folder.empty() || !is_on(folder, c.magic)) {
      folder = root / c.what;
      fs::create_directory(folder);
      const unsigned long flags = MS_NOSUID | MS_NODEV | (c.read_only ? MS_RDONLY : 0);
      if (!mounts.entered()) {
        skipped += std::string(" ") + c.what + ";";
        continue;
      }
      if (::mount("none", folder.c_str(), c.type, flags, c.options) != 0) {
        skipped += std::string(" ") + c.what + " (" + std::strerror(errno) + ");";
        continue;
      }
      own = true;
    }
    ++checked;
    const fs::path data_dir = folder / ("quarn-data-" + std::to_string(::getpid()));
    for (const uid_t user : users) {
      const auto before = own ? listing(folder) : std::vector<std::string>{};
      const Verdict seen = verdict_as(user, data_dir);
      EXPECT_EQ(seen.refused, !seen.usable)
          << c.what << " at " << folder << " as user " << user << ": the check "
          << (seen.refused ? "refused it, but a folder could be made and written there"
                           : "let it through, but no folder could be made and written there");
      EXPECT_EQ(seen.named, c.kernel) << c.what << " as user " << user << ": named as a folder of the kernel";
      if (own) {
        EXPECT_EQ(listing(folder), before) << c.what << " as user " << user << ": nothing left behind";
      }
    }
  }
  if (!mounts.entered()) skipped += " none could be mounted: " + mounts.why();
  if (!skipped.empty()) std::cout << "not checked:" << skipped << "\n";
  if (checked == 0) GTEST_SKIP() << "none of these file systems at hand:" << skipped;
}

// A full disk is no reason to choose another folder: room is made there, also through the launcher
// (an instance removed), and the window keeps what it can until then.
TEST(DataFolderFileSystems, AFullDiskIsNotRefusedAndTheTrialLeavesNothingThere) {
  for (const bool out_of_inodes : {false, true}) {
    quarn::test::SmallDisk disk(256 << 10, 64);
    if (!disk.mounted()) GTEST_SKIP() << disk.why();
    ASSERT_TRUE(out_of_inodes ? disk.use_up_inodes(disk / "filler") : disk.fill());
    const fs::path data_dir = disk / "datos" / "zad.ezozeveradevo.rar";
    const auto before = listing(disk.path());
    EXPECT_EQ(quarn::app::unwritable_data_folder_message(data_dir).value_or(""), "")
        << (out_of_inodes ? "no inode left" : "no block left");
    EXPECT_EQ(listing(disk.path()), before);
  }
}

}  // namespace

}  // namespace data_folder_file_systems_test
