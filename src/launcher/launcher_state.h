#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace quarn::launcher {

struct GameProcess;  // defined by the launch module

struct RunningGames {
  std::mutex lock;
  std::unordered_map<std::string, std::shared_ptr<GameProcess>> games;  // instance id -> process
};

struct LauncherState {
  std::shared_ptr<RunningGames> running_games = std::make_shared<RunningGames>();
};

}  // namespace quarn::launcher
