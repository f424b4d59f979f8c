// The data folder's check tries the folder at every start. A start killed in the middle of it, or
// a power cut there, leaves nothing outside the data folder but the folders on its own path (which
// the launcher makes at its first write anyway), and what it leaves inside is removed by the next
// start. Starts at the same moment never take each other's trial for a leftover.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "app/data_folder_check.h"
#include "support/power_cut_disk.h"
#include "support/small_disk.h"
#include "support/temp_dir.h"

namespace data_folder_trial_test {

namespace {

namespace fs = std::filesystem;

// Where the data folder stands when the starts come, below a folder of the test's own.
struct Layout {
  const char* what;
  const char* data_dir;  // below the root
  const char* made;      // what is there already, below the root ("" for nothing)
};
const Layout kLayouts[] = {
    {"the data folder is there", "share/app", "share/app"},
    {"a first start, in XDG_DATA_HOME", "share/app", "share"},
    {"a first start, XDG_DATA_HOME to be made too", "home/share/app", "home"},
};

void lay_out(const fs::path& root, const Layout& layout) {
  for (const auto& entry : fs::directory_iterator(root)) fs::remove_all(entry.path());
  fs::create_directories(root / layout.made);
  // What a data folder in use holds, which nothing may touch.
  if (fs::path(layout.made) == layout.data_dir) std::ofstream(root / layout.made / "accounts.json") << "{}";
}

// What lies below `root`, by path relative to it.
std::set<std::string> listing(const fs::path& root) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    names.insert(entry.path().lexically_relative(root));
  return names;
}

// What a killed start left beyond what was there: outside the data folder, inside it, and folders
// of its own path (the data folder among them), which the launcher makes at its first write anyway.
struct Left {
  std::vector<std::string> outside, inside, on_its_path;
};

Left left_behind(const fs::path& root, const Layout& layout, const std::set<std::string>& before) {
  Left left;
  const fs::path data_dir = layout.data_dir;
  for (const std::string& name : listing(root)) {
    if (before.contains(name)) continue;
    const fs::path path = name;
    const bool inside = path != data_dir && !path.lexically_relative(data_dir).native().starts_with("..");
    const bool on_its_path = !data_dir.lexically_relative(path).native().starts_with("..");
    if (inside)
      left.inside.push_back(name);
    else if (on_its_path && fs::is_directory(root / path))
      left.on_its_path.push_back(name);
    else
      left.outside.push_back(name);
  }
  return left;
}

// A start whose system calls the test lets through one at a time: it runs the check once and ends.
// Killed after its k-th call, it leaves what a start killed at that moment leaves.
class SteppedStart {
 public:
  explicit SteppedStart(const fs::path& data_dir) {
    pid_ = ::fork();
    if (pid_ == 0) {
      if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(100);
      ::raise(SIGSTOP);
      (void)quarn::app::unwritable_data_folder_message(data_dir);
      ::_exit(0);
    }
    int status = 0;
    if (pid_ < 0 || ::waitpid(pid_, &status, 0) != pid_ || !WIFSTOPPED(status)) {
      why_ = "the start could not be traced (status " + std::to_string(status) + "): no ptrace here";
      pid_ = -1;
      return;
    }
    ::ptrace(PTRACE_SETOPTIONS, pid_, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
  }
  ~SteppedStart() { kill(); }
  SteppedStart(const SteppedStart&) = delete;
  SteppedStart& operator=(const SteppedStart&) = delete;

  const std::string& why() const { return why_; }
  // Lets one more system call through, to its end: false once the start has ended.
  bool step() { return to_next_call() && to_next_call(); }
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  // Runs the start to the next entry into, or exit from, a system call.
  bool to_next_call() {
    long handed_on = 0;  // a signal of its own, delivered
    while (pid_ > 0) {
      if (::ptrace(PTRACE_SYSCALL, pid_, nullptr, reinterpret_cast<void*>(handed_on)) != 0) return false;
      int status = 0;
      if (::waitpid(pid_, &status, 0) != pid_) return false;
      if (!WIFSTOPPED(status)) {
        pid_ = -1;
        return false;
      }
      if (WSTOPSIG(status) == (SIGTRAP | 0x80)) return true;
      handed_on = WSTOPSIG(status);
    }
    return false;
  }

  pid_t pid_ = -1;
  std::string why_;
};

struct Tally {
  int rounds = 0, left_inside = 0, left_outside = 0, left_on_its_path = 0, not_cleaned = 0;
  std::vector<std::string> examples;

  // Looks at what the killed start left, lets the next start run and looks again.
  void look(const fs::path& root, const Layout& layout, const std::set<std::string>& before) {
    ++rounds;
    const Left left = left_behind(root, layout, before);
    left_inside += !left.inside.empty();
    left_outside += !left.outside.empty();
    left_on_its_path += !left.on_its_path.empty();
    if (!left.outside.empty() && examples.size() < 3) examples.push_back("outside: " + left.outside.front());
    const auto said = quarn::app::unwritable_data_folder_message(root / layout.data_dir);
    EXPECT_EQ(said.value_or(""), "") << layout.what << ": the next start";
    const Left after = left_behind(root, layout, before);
    if (!after.inside.empty() || !after.outside.empty()) {
      ++not_cleaned;
      if (examples.size() < 3)
        examples.push_back("after the next start: " +
                           (after.inside.empty() ? after.outside.front() : after.inside.front()));
    }
  }

  // Rounds whose kill or cut landed in the trial.
  int landed() const { return left_inside + left_outside; }

  void report(const Layout& layout, const char* how) const {
    std::cout << layout.what << ": " << rounds << " starts " << how << ", " << left_inside
              << " left something in the data folder, " << left_on_its_path << " folders of its path, "
              << left_outside << " something outside it; " << not_cleaned
              << " not cleaned by the next start\n";
    EXPECT_EQ(left_outside, 0) << layout.what << ", e.g. " << (examples.empty() ? "" : examples.front());
    EXPECT_EQ(not_cleaned, 0) << layout.what << ", e.g. " << (examples.empty() ? "" : examples.back());
  }
};

// Kills a start after each of its system calls in turn, from the first to the last.
TEST(DataFolderTrial, AStartKilledAtAnyMomentLeavesNothingOutsideAndTheNextStartCleansInside) {
  quarn::test::TempDir root;
  for (const Layout& layout : kLayouts) {
    Tally tally;
    for (int calls = 0; calls < 10000; ++calls) {
      lay_out(root.path(), layout);
      const auto before = listing(root.path());
      SteppedStart start(root / layout.data_dir);
      if (!start.why().empty()) GTEST_SKIP() << start.why();
      bool ended = false;
      for (int call = 0; call < calls && !ended; ++call) ended = !start.step();
      if (ended) break;
      start.kill();
      tally.look(root.path(), layout, before);
    }
    tally.report(layout, "killed");
    EXPECT_GT(tally.landed(), 0) << layout.what << ": no kill landed in the trial";
  }
}

// A cut keeps the folder as the journal's last commit saw it (one every second). Here the start is
// held where it stands while the journal commits, at the first moment anything of its own is on
// the disk, and at the first its trial's byte is written.
TEST(DataFolderTrial, APowerCutDuringTheTrialLeavesNothingOutsideAndTheNextStartCleansInside) {
  const auto anything = [](const fs::path&, const Left& left) {
    return !left.inside.empty() || !left.outside.empty() || !left.on_its_path.empty();
  };
  const auto written = [](const fs::path& root, const Left& left) {
    for (const auto* names : {&left.inside, &left.outside})
      for (const std::string& name : *names)
        if (name.ends_with("/byte") && fs::file_size(root / name) == 1) return true;
    return false;
  };
  for (const Layout& layout : kLayouts) {
    Tally tally;
    for (const bool byte_written : {false, true}) {
      // (a disk's power is cut once: it comes back mounted as a boot mounts it)
      quarn::test::PowerCutDisk disk(64);
      if (!disk.ready()) GTEST_SKIP() << disk.why();
      lay_out(disk.path(), layout);
      ASSERT_EQ(disk.flush(), "");
      const auto before = listing(disk.path());
      SteppedStart start(disk / layout.data_dir);
      if (!start.why().empty()) GTEST_SKIP() << start.why();
      bool caught = false;
      while (!caught && start.step()) {
        const Left left = left_behind(disk.path(), layout, before);
        caught = byte_written ? written(disk.path(), left) : anything(disk.path(), left);
      }
      ASSERT_TRUE(caught) << layout.what << ": the start ended before it was caught";
      ASSERT_EQ(disk.flush(), "");
      const std::string stopped = disk.stop();
      start.kill();
      ASSERT_EQ(stopped, "");
      ASSERT_EQ(disk.cut_power(), "");
      // (e2fsck's own folder for what it finds lost)
      std::set<std::string> expected = before;
      expected.insert("lost+found");
      tally.look(disk.path(), layout, expected);
    }
    tally.report(layout, "cut off");
    EXPECT_GT(tally.landed(), 0) << layout.what << ": no cut landed in the trial";
  }
}

// The next start removes the trials that no start holds, whatever a killed one had done of it, and
// nothing else: not one held by a start still running, not what a link of that name leads to.
TEST(DataFolderTrial, TheNextStartRemovesOnlyTheTrialsNoStartHolds) {
  quarn::test::TempDir root;
  const fs::path data_dir = root / "share" / "app";
  fs::create_directories(data_dir / ".quarn-trial-empty");
  fs::create_directories(data_dir / ".quarn-trial-written");
  std::ofstream(data_dir / ".quarn-trial-written" / "byte") << "x";
  fs::create_directories(data_dir / ".quarn-trial-running");
  std::ofstream(data_dir / ".quarn-trial-running" / "byte") << "x";
  fs::create_directories(root / "elsewhere");
  std::ofstream(root / "elsewhere" / "byte") << "x";
  fs::create_directory_symlink(root / "elsewhere", data_dir / ".quarn-trial-link");
  std::ofstream(data_dir / ".quarn-trial-file") << "not a trial";
  std::ofstream(data_dir / "accounts.json") << "{}";
  // (a start holds its trial's file locked while it runs)
  const int held = ::open((data_dir / ".quarn-trial-running" / "byte").c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

  EXPECT_EQ(quarn::app::unwritable_data_folder_message(data_dir).value_or(""), "");
  ::close(held);
  const std::set<std::string> expected = {
      "elsewhere",
      "elsewhere/byte",
      "share",
      "share/app",
      "share/app/.quarn-trial-file",
      "share/app/.quarn-trial-link",
      "share/app/.quarn-trial-running",
      "share/app/.quarn-trial-running/byte",
      "share/app/accounts.json",
  };
  EXPECT_EQ(listing(root.path()), expected);
}

// Where the data folder is still to be made on a disk that takes nothing, the answer names the
// nearest folder there, however far below it the data folder lies, and nothing is made.
TEST(DataFolderTrial, ADataFolderStillToBeMadeOnAReadOnlyDiskIsRefusedNamingTheFolderAbove) {
  quarn::test::SmallDisk disk;
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  ASSERT_TRUE(disk.make_read_only());
  const std::string d = disk.path().string();
  for (const std::string& data_dir : {d + "/app", d + "/share/app", d + "/home/share/app"}) {
    EXPECT_EQ(quarn::app::unwritable_data_folder_message(data_dir).value_or(""),
              "Error al iniciar Quarn Launcher: no se puede escribir en la carpeta de datos «" + data_dir +
                  "» («" + d +
                  "»: el disco es de solo lectura). Elige otra carpeta con XDG_DATA_HOME (por ejemplo: "
                  "XDG_DATA_HOME=\"$HOME/datos\" scripts/run).");
  }
  EXPECT_EQ(listing(disk.path()), std::set<std::string>{});
}

// Several starts at once in one data folder, there or still to be made: none takes another's trial,
// or the data folder another just made, for a leftover of its own and refuses the folder, and
// nothing stays once they are done.
TEST(DataFolderTrial, StartsAtTheSameMomentLetEachOtherThroughAndLeaveNothing) {
  constexpr int kStarts = 4;
  constexpr int kChecksEach = 200;
  quarn::test::TempDir root;
  for (const Layout& layout : kLayouts) {
    lay_out(root.path(), layout);
    const auto before = listing(root.path());
    std::vector<pid_t> starts;
    for (int i = 0; i < kStarts; ++i) {
      const pid_t child = ::fork();
      if (child == 0) {
        int refused = 0;
        for (int check = 0; check < kChecksEach; ++check)
          if (const auto said = quarn::app::unwritable_data_folder_message(root / layout.data_dir)) {
            if (refused++ == 0) std::cerr << *said << "\n";
          }
        ::_exit(refused == 0 ? 0 : 1);
      }
      ASSERT_GT(child, 0);
      starts.push_back(child);
    }
    int refusing = 0;
    for (const pid_t start : starts) {
      int status = 0;
      ASSERT_EQ(::waitpid(start, &status, 0), start);
      refusing += !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(refusing, 0) << layout.what << ": starts that refused the folder at least once";
    const Left left = left_behind(root.path(), layout, before);
    EXPECT_EQ(left.inside, std::vector<std::string>{}) << layout.what;
    EXPECT_EQ(left.outside, std::vector<std::string>{}) << layout.what;
  }
}

}  // namespace

}  // namespace data_folder_trial_test
