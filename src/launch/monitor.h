#pragma once
// The watch over one game: once the process has ended and its output readers are done, the game
// leaves the table, a non-zero exit is checked for a known crash ("game-crash"), and the end is
// reported with the exit code and the play time ("game-exit").
#include <chrono>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "framework/app_handle.h"
#include "launch/game_output.h"
#include "launch/running_games.h"

namespace quarn::launch {

// How long the output readers may go on draining once the game has ended: only a process the
// game started, still holding its outputs, keeps them longer.
inline constexpr std::chrono::seconds kOutputDrainGrace{2};

struct GameWatch {
  framework::AppHandle* app = nullptr;
  std::string instance_id;
  GameOutputReaders readers;
  std::shared_ptr<GameProcess> game;
  std::shared_ptr<RunningGames> table;
  std::shared_ptr<RecentLines> recent;
  std::chrono::steady_clock::time_point started_at;
};

void monitor_game_process(GameWatch watch);

nlohmann::ordered_json game_exit_payload(const std::string& instance_id, int exit_code,
                                         std::uint64_t duration_seconds);

}  // namespace quarn::launch
