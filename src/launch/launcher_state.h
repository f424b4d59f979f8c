#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "framework/task_runner.h"
#include "platform/game_process.h"

namespace quarn::launch {

struct GameProcess;  // running_games.h

struct RunningGames {
  std::mutex lock;
  std::unordered_map<std::string, std::shared_ptr<GameProcess>> games;  // instance id -> process
};

struct LauncherState {
  std::shared_ptr<RunningGames> running_games = std::make_shared<RunningGames>();
  // How games are started; tests and benchmarks put their own in front of the system's.
  std::shared_ptr<platform::ProcessSpawner> spawner = platform::system_process_spawner();
  // The monitor of each game; each runs until its game has ended and been reported.
  std::unique_ptr<framework::TaskRunner> monitors = std::make_unique<framework::TaskRunner>();

  LauncherState() = default;
  LauncherState(const LauncherState&) = delete;
  LauncherState& operator=(const LauncherState&) = delete;
  // Ends the games that still run and waits for their monitors' last reports, so that no monitor
  // outlives the state (only test programs tear states down).
  ~LauncherState();
};

}  // namespace quarn::launch
