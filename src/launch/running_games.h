#pragma once
// The table of running games: one entry per instance, reserved by the launch before it prepares
// anything (so two launches of one instance never both start Java), shown as running once its
// process has started, and removed by that game's monitor alone.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "launch/launcher_state.h"
#include "platform/game_process.h"

namespace quarn::launch {

inline constexpr std::string_view kAlreadyRunning = "Esta instancia ya se encuentra en ejecución.";

struct GameProcess {
  std::mutex lock;  // held to kill the process or to read the status of an ended one
  std::unique_ptr<platform::SpawnedProcess> process;  // set once, when the game has started
  bool stopped = false;                               // a stop killed it (under `lock`)
  std::atomic<bool> started{false};
};

// A new entry for `instance_id`, or "Esta instancia ya se encuentra en ejecución." when the
// instance has one (running, or a launch of it under way).
Result<std::shared_ptr<GameProcess>> reserve_game(RunningGames& table, const std::string& instance_id);

// Removes the entry of `instance_id` only when it is still `game`.
void release_game(RunningGames& table, const std::string& instance_id,
                  const std::shared_ptr<GameProcess>& game);

// Whether the table holds an entry for `instance_id`: a game running, or a launch of it under way.
bool has_game(RunningGames& table, const std::string& instance_id);

// The instances whose game has started and not yet been seen ending, in no order.
std::vector<std::string> running_instance_ids(RunningGames& table);

// Kills the game of `instance_id` and everything it started: true when it had started, false
// when the table holds no started game for it.
bool stop_game(RunningGames& table, const std::string& instance_id);

// The exit code reported for a game: its own code after a normal exit; 1 after a stop (as a
// terminated process reports it elsewhere); 128 + the signal number for any other signal; -1
// when its status could not be read.
int game_exit_code(const Result<platform::ExitStatus>& status, bool stopped_by_us);

}  // namespace quarn::launch
