// The removal of an instance folder meets links put in its way, races and a full disk: nothing
// outside the instances folder is removed or moved, and a full disk still lets an instance go.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <thread>

#include "helpers.h"
#include "instances/create.h"
#include "instances/edit.h"
#include "instances/folder_removal.h"
#include "instances/run_lock.h"
#include "platform/tree_removal.h"
#include "platform/unique_fd.h"
#include "support/failing_flushes.h"
#include "support/small_disk.h"

namespace removal_test {

using namespace quarn;
using namespace quarn::instances;
namespace fs = std::filesystem;

namespace {

constexpr const char* kId = "0f8fad5b-d9cb-469f-a165-70867728950e";
constexpr const char* kFolderChanged =
    "No se puede eliminar la carpeta de esta instancia: la carpeta cambió mientras se comprobaba. Vuelve a "
    "intentarlo.";

// Every regular file under `dir` (links not followed) with its content, by relative path; the
// run lock's file, which a removal makes, left out.
using Files = std::map<std::string, std::string>;
Files files_under(const fs::path& dir) {
  Files files;
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it)
    if (it->is_regular_file() && !it->is_symlink() && it->path().filename() != ".game.lock")
      files[fs::relative(it->path(), dir).string()] = test::read_text(it->path());
  return files;
}

// The folders a game's instance has, with files in them; an outside folder has the same names,
// so that a removal led there by a link finds something to remove.
void plant_game_files(const fs::path& folder, const std::string& content, int count = 3) {
  for (int i = 0; i < count; ++i) {
    test::write_file(folder / "mods" / ("mod" + std::to_string(i) + ".jar"), content);
    test::write_file(folder / "saves" / ("world" + std::to_string(i)) / "level.dat", content);
  }
  test::write_file(folder / "options.txt", content);
}

// An instances folder with one instance folder, and a folder beside it that is not the
// launcher's.
struct Scene {
  test::TempDir dir;
  fs::path root = dir / "instances";
  fs::path folder = root / kId;
  fs::path outside = dir / "outside";

  Scene() {
    plant_game_files(folder, "ours");
    plant_game_files(outside, "not the launcher's");
  }
  // `.removed` becomes a link to the outside folder; the true one stays in the instances folder.
  void swap_removed_for_link() const {
    fs::rename(root / ".removed", root / ".removed-before");
    fs::create_directory_symlink(outside, root / ".removed");
  }
};

}  // namespace

// A link put in the place of `.removed`, or of the moved folder in it, at each step of a removal:
// the removal goes on through what it opened, or stops, and whatever the link leads to stays.
TEST(RemovalFolder, ALinkPutInItsPlaceAtAnyStepLeadsTheRemovalNowhere) {
  const struct {
    const char* what;
    void (*arm)(RemovalSteps& steps, const Scene& scene, Files& outside_files);
  } cases[] = {
      {"`.removed` a link before the folder moves",
       [](RemovalSteps& steps, const Scene& scene, Files&) {
         steps.before_move = [&scene] { scene.swap_removed_for_link(); };
       }},
      {"`.removed` a link once the folder is in it",
       [](RemovalSteps& steps, const Scene& scene, Files& outside_files) {
         steps.after_move = [&scene, &outside_files](const std::string& moved) {
           plant_game_files(scene.outside / moved, "not the launcher's");
           outside_files = files_under(scene.outside);
           scene.swap_removed_for_link();
         };
       }},
      {"the moved folder a link once in `.removed`",
       [](RemovalSteps& steps, const Scene& scene, Files&) {
         steps.after_move = [&scene](const std::string& moved) {
           fs::rename(scene.root / ".removed" / moved, scene.root / ".removed" / "elsewhere");
           fs::create_directory_symlink(scene.outside, scene.root / ".removed" / moved);
         };
       }},
      {"`.removed` a link before the sweep",
       [](RemovalSteps& steps, const Scene& scene, Files&) {
         steps.before_sweep = [&scene] { scene.swap_removed_for_link(); };
       }},
  };
  for (const auto& c : cases) {
    Scene scene;
    fs::create_directories(scene.root / ".removed" / "left-by-a-killed-removal");
    Files outside_files = files_under(scene.outside);
    const Files instance_files = files_under(scene.folder);
    RemovalSteps steps;
    c.arm(steps, scene, outside_files);

    const Result<void> removed = remove_instance_folder(scene.root, scene.folder, steps);
    EXPECT_EQ(files_under(scene.outside), outside_files) << c.what;
    if (removed) {
      EXPECT_FALSE(fs::exists(scene.folder)) << c.what;
    } else {
      EXPECT_EQ(removed.error(), kFolderChanged) << c.what;
      EXPECT_EQ(files_under(scene.folder), instance_files) << c.what << ": the instance is whole";
    }
  }
}

// The same raced: a second thread swaps `.removed` for a link to an outside folder, and every
// folder in it for another link there, as fast as it can, while instances are removed.
TEST(RemovalFolder, LinksRacedIntoItsPlaceTakeNothingOutside) {
  Scene scene;
  fs::remove_all(scene.folder);
  const Files outside_files = files_under(scene.outside);
  fs::create_directories(scene.root / ".removed");
  fs::create_directory_symlink(scene.outside, scene.root / ".decoy");
  const platform::UniqueFd removed(::open((scene.root / ".removed").c_str(), O_RDONLY | O_DIRECTORY));
  ASSERT_TRUE(removed);

  std::atomic<bool> done{false};
  std::thread racer([&] {
    const std::string removed_path = (scene.root / ".removed").string();
    const std::string decoy_path = (scene.root / ".decoy").string();
    while (!done) {
      ::renameat2(AT_FDCWD, removed_path.c_str(), AT_FDCWD, decoy_path.c_str(), RENAME_EXCHANGE);
      (void)::symlinkat(scene.outside.c_str(), removed.get(), "bait");
      std::error_code ec;
      for (const std::string& name : platform::folder_entries(removed.get(), ec))
        if (name != "bait") ::renameat2(removed.get(), name.c_str(), removed.get(), "bait", RENAME_EXCHANGE);
    }
  });
  int gone = 0;
  for (int round = 0; round < 40; ++round) {
    plant_game_files(scene.folder, "ours", 20);
    const Result<void> result = remove_instance_folder(scene.root, scene.folder);
    gone += result ? 1 : 0;
    if (!result) fs::remove_all(scene.folder);  // refused with the removal folder changed or a link
  }
  done = true;
  racer.join();
  EXPECT_EQ(files_under(scene.outside), outside_files) << gone << " of 40 removals went through";
}

// A disk without a free inode (or block) still lets an instance go, which is how space is freed:
// the folder's own lock is taken without `.game.lock` where that cannot be made, the folder is
// emptied where it stands where `.removed` cannot be made, and a game that runs still keeps it.
TEST(RemovalFolder, AFullDiskStillLetsAnInstanceGoButNotARunningGame) {
  enum class Past { NeverRan, NeverRanRemovedThere, Ran, Running };
  const struct {
    const char* what;
    bool inodes;  // else blocks
    Past past;
  } cases[] = {
      {"no inode, never ran", true, Past::NeverRan},
      {"no inode, never ran, `.removed` there", true, Past::NeverRanRemovedThere},
      {"no inode, ran, no `.removed`", true, Past::Ran},
      {"no inode, a game runs", true, Past::Running},
      {"no block, never ran", false, Past::NeverRan},
      {"no block, ran, no `.removed`", false, Past::Ran},
      {"no block, a game runs", false, Past::Running},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    test::SmallDisk disk(dir / "data", 4 << 20, 256);
    if (!disk.mounted()) GTEST_SKIP() << disk.why();
    test::EventRecorder app{dir / "data"};
    InstanceState state;
    CreateInstancePayload payload;
    payload.name = "Llena";
    payload.version = "1.20.1";
    auto created = create_instance_on_disk(app, state, payload);
    ASSERT_TRUE(created) << created.error();
    const fs::path folder = dir / "data" / "instances" / created->id;
    plant_game_files(folder, "ours");
    const Files instance_files = files_under(folder);
    ASSERT_FALSE(fs::exists(folder / ".game.lock"));
    if (c.past == Past::NeverRanRemovedThere) fs::create_directories(folder.parent_path() / ".removed");
    std::optional<RunLockResult> game;
    if (c.past == Past::Ran) {
      ASSERT_TRUE(take_run_lock(folder));
    } else if (c.past == Past::Running) {
      game.emplace(take_run_lock(folder));
      ASSERT_TRUE(*game);
    }
    ASSERT_TRUE(c.inodes ? disk.use_up_inodes(dir / "data" / "filler")
                         : disk.use_up_blocks(dir / "data" / "filler"))
        << c.what;

    auto deleted = test::delete_by_text(app, state, created->id, true);
    if (c.past == Past::Running) {
      EXPECT_EQ(deleted ? "deleted" : deleted.error(), kDeleteWhileRunning) << c.what;
      EXPECT_EQ(files_under(folder), instance_files) << c.what;
    } else {
      EXPECT_EQ(deleted ? "" : deleted.error(), "") << c.what;
      EXPECT_FALSE(fs::exists(folder)) << c.what;
    }
  }
}

// A folder put in the instance's place while a full disk's removal empties it where it stands: the
// folder that was locked is emptied, the one that came is left whole, and the answer says the folder
// changed.
TEST(RemovalFolder, AFolderReplacedWhileEmptiedInPlaceIsToldAsChanged) {
  test::TempDir dir;
  test::SmallDisk disk(dir / "data", 4 << 20, 256);
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  const fs::path root = dir / "data" / "instances";
  const fs::path folder = root / kId, newcomer = root / "newcomer";
  plant_game_files(folder, "ours");
  plant_game_files(newcomer, "came later");
  const Files newcomer_files = files_under(newcomer);
  ASSERT_TRUE(disk.use_up_inodes(dir / "data" / "filler"));
  RemovalSteps steps;
  steps.emptying_in_place = [&] {
    fs::rename(folder, root / "away");
    fs::rename(newcomer, folder);
  };

  const Result<void> removed = remove_instance_folder(root, folder, steps);
  EXPECT_EQ(
      removed ? "" : removed.error(),
      "No se pudo eliminar la carpeta de la instancia: la carpeta cambió mientras se comprobaba. Vuelve a "
      "intentarlo.");
  EXPECT_EQ(files_under(folder), newcomer_files);
  EXPECT_TRUE(files_under(root / "away").empty());
}

// Emptied where it stands on a full disk, its record already removed: a disk that does not
// confirm that removal leaves the files where they are (a power cut must not bring the record back
// over a half-emptied folder), and the answer is the deletion's, as the list no longer shows it.
TEST(RemovalFolder, AFullDiskThatDoesNotConfirmTheRecordsRemovalKeepsTheFiles) {
  test::TempDir dir;
  test::SmallDisk disk(dir / "data", 4 << 20, 256);
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  const fs::path root = dir / "data" / "instances";
  const fs::path folder = root / kId;
  plant_game_files(folder, "ours");
  test::write_file(folder / "instance.json", "{}");
  Files files = files_under(folder);
  files.erase("instance.json");
  ASSERT_TRUE(disk.use_up_inodes(dir / "data" / "filler"));

  testing::internal::CaptureStderr();
  Result<void> removed;
  {
    const test::FailingFolderFlushes failing(folder);
    removed = remove_instance_folder(root, folder);
  }
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(removed ? "" : removed.error(), "");
  EXPECT_EQ(files_under(folder), files);
  EXPECT_NE(said.find("los archivos de la instancia " + std::string(kId) + " siguen en su carpeta"),
            std::string::npos)
      << said;
}

}  // namespace removal_test
