// The lock that keeps an instance from running twice: refused while held, kept by the game it was
// handed to after the launcher let go of it, free once that game has ended.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <thread>

#include "launch/instance_lock.h"
#include "platform/file_lock.h"
#include "platform/game_process.h"
#include "support/fifo.h"
#include "support/temp_dir.h"

namespace instance_lock_test {

using namespace quarn;
using namespace quarn::launch;
namespace fs = std::filesystem;

TEST(InstanceRunLock, TheGameHandedTheLockHoldsItUntilItEnds) {
  test::TempDir dir;
  auto claimed = claim_instance_run_lock(dir.path());
  ASSERT_TRUE(claimed) << claimed.error();
  std::optional<instances::RunLock> lock(std::move(*claimed));
  ASSERT_TRUE(lock->held());
  auto second = claim_instance_run_lock(dir.path());
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), "Esta instancia ya se encuentra en ejecución.");

  platform::SpawnRequest request;
  request.program = "/bin/sh";
  request.args = {"-c", "exec sleep 60"};
  request.inherited_fds = lock->fds();
  auto game = platform::system_process_spawner()->spawn(request);
  ASSERT_TRUE(game) << game.error();
  lock.reset();  // the launcher lets go of its descriptor
  EXPECT_FALSE(claim_instance_run_lock(dir.path())) << "the game holds the lock";

  ASSERT_TRUE((*game)->kill_group());
  ASSERT_TRUE((*game)->exit_status());
  auto after = claim_instance_run_lock(dir.path());
  ASSERT_TRUE(after) << after.error();
  EXPECT_TRUE(after->held());
}

// A deletion moves the folder away in one rename, and a folder may be made anew at its path: the
// lock taken there is not on the folder the launch read the record from, so the launch refuses it.
TEST(InstanceRunLock, AFolderMadeAtTheInstancesPathIsNotTheOneItsRecordCameFrom) {
  test::TempDir dir;
  const fs::path instance = dir / "instance";
  fs::create_directories(instance);
  const std::optional<instances::FolderIdentity> read_from = instances::folder_identity(instance);
  ASSERT_TRUE(read_from);
  {
    auto same = claim_instance_run_lock(instance);
    ASSERT_TRUE(same) << same.error();
    EXPECT_TRUE(same->is_folder(*read_from));
  }
  fs::rename(instance, dir / "removed");
  fs::create_directories(instance);
  auto claimed = claim_instance_run_lock(instance);
  ASSERT_TRUE(claimed) << claimed.error();
  EXPECT_FALSE(claimed->is_folder(*read_from));
  fs::create_directory_symlink(dir / "removed", dir / "link");
  EXPECT_FALSE(instances::folder_identity(dir / "link")) << "a link is no instance folder";
}

// A lock that cannot be taken refuses the launch: a second launcher process would find no lock
// either and start the same instance again. What stands in the lock's place stays as it is.
TEST(InstanceRunLock, ALockThatCannotBeTakenRefusesTheLaunchAndIsLeftAlone) {
  test::TempDir dir;
  const fs::path outside = dir / "outside.txt";
  std::ofstream(outside) << "not the launcher's";
  const std::string refused =
      "No se puede iniciar la instancia: en el lugar de su bloqueo de ejecución "
      "(.game.lock) hay ";
  const std::string advice = ". Quítalo de la carpeta de la instancia y vuelve a intentarlo.";
  const struct {
    const char* what;
    void (*plant)(const fs::path& lock, const fs::path& target);
    std::string error;
  } cases[] = {
      {"a link to an outside file",
       [](const fs::path& lock, const fs::path& target) { fs::create_symlink(target, lock); },
       refused + "un enlace" + advice},
      {"a dangling link",
       [](const fs::path& lock, const fs::path& target) {
         fs::create_symlink(target.parent_path() / "gone", lock);
       },
       refused + "un enlace" + advice},
      {"a folder", [](const fs::path& lock, const fs::path&) { fs::create_directories(lock / "keep"); },
       refused + "una carpeta" + advice},
      {"a FIFO", [](const fs::path& lock, const fs::path&) { test::make_fifo(lock); },
       refused + "algo que no es un archivo normal" + advice},
  };
  for (const auto& c : cases) {
    const fs::path instance = dir / c.what;
    fs::create_directories(instance);
    c.plant(instance / ".game.lock", outside);
    const auto before = fs::symlink_status(instance / ".game.lock").type();
    auto claimed =
        test::without_waiting_on(instance / ".game.lock", [&] { return claim_instance_run_lock(instance); });
    ASSERT_FALSE(claimed) << c.what;
    EXPECT_EQ(claimed.error(), c.error) << c.what;
    EXPECT_EQ(fs::symlink_status(instance / ".game.lock").type(), before) << c.what;
  }
  std::string kept;
  std::getline(std::ifstream(outside), kept);
  EXPECT_EQ(kept, "not the launcher's");
  EXPECT_FALSE(fs::exists(dir / "gone"));

  // No folder at all (a deletion took it): nothing to lock, and nothing is made.
  auto missing = claim_instance_run_lock(dir / "missing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No se puede iniciar la instancia: se está eliminando o ya no existe.");
  EXPECT_FALSE(fs::exists(dir / "missing"));

  // A link in the folder's own place, to a folder or to nowhere: told as such, and never followed.
  const fs::path linked = dir / "instances" / "0f8fad5b-d9cb-469f-a165-70867728950e";
  fs::create_directories(dir / "instances");
  fs::create_directories(dir / "elsewhere");
  for (const fs::path& target : {dir / "elsewhere", dir / "nowhere"}) {
    fs::create_directory_symlink(target, linked);
    auto claimed = claim_instance_run_lock(linked);
    ASSERT_FALSE(claimed) << target;
    EXPECT_EQ(
        claimed.error(),
        "No se puede iniciar la instancia: en el lugar de su carpeta "
        "(instances/0f8fad5b-d9cb-469f-a165-70867728950e) hay un enlace, y un enlace en ese lugar nunca "
        "se sigue. Pon allí la carpeta misma de la instancia y vuelve a intentarlo.");
    fs::remove(linked);
  }
  EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
  EXPECT_FALSE(fs::exists(dir / "nowhere"));
}

// A launch that meets the lock tells a deletion from a game by the signs a deletion raises, also
// in the moment between its two signs, whichever way that moment ends.
TEST(InstanceRunLock, ADeletionHoldingTheLockIsToldFromAGame) {
  test::TempDir dir;
  const auto opened = [&] { return platform::UniqueFd(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY)); };
  const auto after_a_while = [](auto step) {
    return std::thread([step] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      step();
    });
  };
  {
    auto removal = instances::take_run_lock_to_remove(dir.path());
    ASSERT_TRUE(removal) << removal.error().message();
    EXPECT_EQ(claim_instance_run_lock(dir.path()).error(), kInstanceGone);
    EXPECT_TRUE(instances::take_run_lock_to_remove(dir.path()).held_by_removal());
  }
  {
    // A deletion that has the lock and has not raised its second sign yet.
    platform::UniqueFd signs = opened();
    ASSERT_FALSE(platform::raise_sign(signs.get(), instances::kRemovalWantsSign));
    platform::LockResult locked = platform::FileLock::take(dir.path(), platform::FileLock::Target::Folder,
                                                           platform::FileLock::Wait::No);
    ASSERT_TRUE(locked);
    std::thread raises =
        after_a_while([&] { (void)platform::raise_sign(signs.get(), instances::kRemovalHoldsSign); });
    EXPECT_EQ(claim_instance_run_lock(dir.path()).error(), kInstanceGone);
    raises.join();
  }
  {
    // A game holds the lock; a deletion that tried it has not lowered its first sign yet.
    auto game = claim_instance_run_lock(dir.path());
    ASSERT_TRUE(game) << game.error();
    std::optional<platform::UniqueFd> tried(opened());
    ASSERT_FALSE(platform::raise_sign(tried->get(), instances::kRemovalWantsSign));
    std::thread lowers = after_a_while([&] { tried.reset(); });
    EXPECT_EQ(claim_instance_run_lock(dir.path()).error(), "Esta instancia ya se encuentra en ejecución.");
    lowers.join();
    EXPECT_TRUE(instances::take_run_lock_to_remove(dir.path()).held_elsewhere()) << "a game runs";
  }
}

}  // namespace instance_lock_test
