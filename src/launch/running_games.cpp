/*
 * Keeps the table of games and decides how a game is stopped and which exit code it gets. An entry
 * goes in through reserve_game, counts as running once started is set, and comes out through
 * release_game. The table lock guards the map and each game's own lock guards its kill; stop_game
 * and the destructor take them one after the other, not nested.
 */
#include "launch/running_games.h"

#include <utility>

#include "base/log.h"

namespace quarn::launch {

namespace {

// Kills the game's process group; the caller holds the game's lock. A kill that fails is only
// reported: the monitor still reports the game as it ends.
void kill_game(GameProcess& game, const std::string& instance_id) {
  if (auto killed = game.process->kill_group(); !killed)
    log_ignored_error("el juego de la instancia " + instance_id + " no se pudo detener", killed.error());
}

}  // namespace

Result<std::shared_ptr<GameProcess>> reserve_game(RunningGames& table, const std::string& instance_id) {
  auto game = std::make_shared<GameProcess>();
  std::lock_guard guard(table.lock);
  // emplace leaves an existing entry untouched, so the earlier launch keeps its reservation.
  if (!table.games.emplace(instance_id, game).second) return fail(std::string(kAlreadyRunning));
  return game;
}

void release_game(RunningGames& table, const std::string& instance_id,
                  const std::shared_ptr<GameProcess>& game) {
  std::lock_guard guard(table.lock);
  auto it = table.games.find(instance_id);
  // The pointer comparison keeps a late release from erasing a newer entry under the same id.
  if (it != table.games.end() && it->second == game) table.games.erase(it);
}

bool has_game(RunningGames& table, const std::string& instance_id) {
  std::lock_guard guard(table.lock);
  return table.games.contains(instance_id);
}

std::vector<std::string> running_instance_ids(RunningGames& table) {
  std::vector<std::string> ids;
  std::lock_guard guard(table.lock);
  for (const auto& [id, game] : table.games)
    if (game->started.load()) ids.push_back(id);
  return ids;
}

bool stop_game(RunningGames& table, const std::string& instance_id) {
  std::shared_ptr<GameProcess> game;
  {
    std::lock_guard guard(table.lock);
    auto it = table.games.find(instance_id);
    if (it == table.games.end() || !it->second->started.load()) return false;
    game = it->second;
  }
  std::lock_guard guard(game->lock);
  // Set before the kill, under the lock the monitor takes to read it, so the signal is reported as
  // a stop.
  game->stopped = true;
  // A game that has already ended is not killed; its monitor reports it as it ended.
  kill_game(*game, instance_id);
  return true;
}

int game_exit_code(const Result<platform::ExitStatus>& status, bool stopped_by_us) {
  if (!status) return -1;
  if (status->kind == platform::ExitStatus::Kind::Exited) return status->value;
  // Signal 9 gives 137, or 1 when stopped_by_us is set.
  return stopped_by_us ? 1 : 128 + status->value;
}

LauncherState::~LauncherState() {
  std::vector<std::pair<std::string, std::shared_ptr<GameProcess>>> games;
  {
    std::lock_guard guard(running_games->lock);
    for (const auto& [id, game] : running_games->games) games.emplace_back(id, game);
  }
  for (const auto& [id, game] : games) {
    std::lock_guard guard(game->lock);
    // A reserved game whose process is not set yet has nothing to kill.
    if (game->process) {
      game->stopped = true;
      kill_game(*game, id);
    }
  }
  // Comes after the locks above are released, because the monitors need them to finish.
  monitors.reset();
}

}  // namespace quarn::launch
