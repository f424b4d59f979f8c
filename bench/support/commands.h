#pragma once
// The real dispatcher with every command and the states they keep, as the window has them.
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "framework/task_runner.h"
#include "lib/dispatcher.h"

namespace quarn::bench {

class Commands {
 public:
  Commands();

  // Calls `command` for `app` and waits for the answer: whether it succeeded, and its value.
  std::pair<bool, nlohmann::ordered_json> call(framework::AppHandle& app, const std::string& command,
                                               nlohmann::json args);

  framework::StateRegistry states;
  framework::TaskRunner runner;
  lib::Dispatcher dispatcher{runner};
};

}  // namespace quarn::bench
