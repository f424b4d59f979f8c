// The lock that keeps an instance from running twice: refused while held, kept by the game it was
// handed to after the launcher let go of it, free once that game has ended.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include "launch/instance_lock.h"
#include "platform/game_process.h"
#include "support/temp_dir.h"

namespace instance_lock_test {

using namespace quarn;
using namespace quarn::launch;
namespace fs = std::filesystem;

TEST(InstanceRunLock, TheGameHandedTheLockHoldsItUntilItEnds) {
  test::TempDir dir;
  auto claimed = claim_instance_run_lock(dir.path());
  ASSERT_TRUE(claimed) << claimed.error();
  std::optional<platform::FileLock> lock(std::move(*claimed));
  ASSERT_GE(lock->fd(), 0);
  auto second = claim_instance_run_lock(dir.path());
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), "Esta instancia ya se encuentra en ejecución.");

  platform::SpawnRequest request;
  request.program = "/bin/sh";
  request.args = {"-c", "exec sleep 60"};
  request.inherited_fd = lock->fd();
  auto game = platform::system_process_spawner()->spawn(request);
  ASSERT_TRUE(game) << game.error();
  lock.reset();  // the launcher lets go of its descriptor
  EXPECT_FALSE(claim_instance_run_lock(dir.path())) << "the game holds the lock";

  ASSERT_TRUE((*game)->kill_group());
  ASSERT_TRUE((*game)->exit_status());
  auto after = claim_instance_run_lock(dir.path());
  ASSERT_TRUE(after) << after.error();
  EXPECT_GE(after->fd(), 0);
}

TEST(InstanceRunLock, AFolderWithoutALockIsNotRefusedAndALinkIsNotFollowed) {
  test::TempDir dir;
  auto missing = claim_instance_run_lock(dir / "gone");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->fd(), -1);

  fs::create_directory(dir / "instance");
  fs::create_symlink(dir / "elsewhere", dir / "instance/.game.lock");
  auto linked = claim_instance_run_lock(dir / "instance");
  ASSERT_TRUE(linked);
  EXPECT_EQ(linked->fd(), -1);
  EXPECT_FALSE(fs::exists(dir / "elsewhere"));
}

}  // namespace instance_lock_test
