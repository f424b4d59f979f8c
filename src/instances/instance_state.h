#pragma once
#include <functional>
#include <mutex>
#include <string>

namespace quarn::instances {

struct InstanceState {
  // Held around reading and rewriting instance records.
  std::mutex instances_lock;
  // Whether this launcher has a game of the instance (by id) running or starting. Set once at
  // start-up from the launch's table of running games; unset, no game counts as running here.
  std::function<bool(const std::string& id)> runs_game;
};

}  // namespace quarn::instances
