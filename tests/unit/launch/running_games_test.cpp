/*
 * Covers the bookkeeping around a running game: how its end becomes one exit code, and how a table
 * of instances lets each be launched once at a time. An entry goes from reserved to started to
 * released, and the second test walks one id through that whole path.
 */
#include <gtest/gtest.h>

#include "launch/running_games.h"

namespace running_games_test {

using namespace quarn;
using namespace quarn::launch;
using platform::ExitStatus;

TEST(ExitCode, NormalExitsKeepTheirCodeAndSignalsMapByWhoSentThem) {
  using K = ExitStatus::Kind;
  struct Case {
    Result<ExitStatus> status;
    bool stopped;
    // A signal gives 128 plus its number, so 9 becomes 137 and 6 becomes 134, unless the launcher
    // itself stopped the game, which gives 1. A failed wait gives -1.
    int code;
  } cases[] = {{ExitStatus{K::Exited, 0}, false, 0},
               {ExitStatus{K::Exited, 3}, false, 3},
               {ExitStatus{K::Exited, 0}, true, 0},
               {ExitStatus{K::Signaled, 9}, true, 1},
               {ExitStatus{K::Signaled, 9}, false, 137},
               {ExitStatus{K::Signaled, 6}, false, 134},
               {fail("x"), false, -1}};
  for (const auto& c : cases) EXPECT_EQ(game_exit_code(c.status, c.stopped), c.code);
}

TEST(RunningGamesTable, AReservationRefusesASecondLaunchAndIsListedOnlyOnceStarted) {
  RunningGames table;
  const std::string id = "0a1b2c3d-0000-4000-8000-000000000001";
  auto first = reserve_game(table, id);
  ASSERT_TRUE(first);
  auto second = reserve_game(table, id);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), "Esta instancia ya se encuentra en ejecución.");
  EXPECT_TRUE(running_instance_ids(table).empty());
  EXPECT_FALSE(stop_game(table, id));  // nothing has started yet

  (*first)->started = true;
  EXPECT_EQ(running_instance_ids(table), std::vector<std::string>{id});

  // Only the entry's own owner removes it.
  release_game(table, id, std::make_shared<GameProcess>());
  EXPECT_EQ(running_instance_ids(table).size(), 1u);
  // Releasing with the entry that was reserved frees the id, so the last line can reserve it
  // again.
  release_game(table, id, *first);
  EXPECT_TRUE(running_instance_ids(table).empty());
  EXPECT_TRUE(reserve_game(table, id));
}

}  // namespace running_games_test
