#pragma once
// The commands as the page calls them: through the real dispatcher with every command of the
// program, JSON arguments, and the answer waited for. Tests and benchmarks hold one of these
// rather than a dispatcher of their own.
#include <future>
#include <memory>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "app/dispatcher.h"
#include "app/managed_states.h"
#include "framework/app_handle.h"
#include "framework/task_runner.h"
#include "json/json.h"

namespace quarn::test {

struct CommandAnswer {
  bool ok = false;
  nlohmann::ordered_json value;  // members in the order the command wrote them

  // A failure's text, or the value as JSON when it is no text (written as the bridge writes it).
  std::string text() const { return value.is_string() ? value.get<std::string>() : json::to_json(value); }
};

class CommandHarness {
 public:
  // The states the window manages are there unless the test brings its own (a double in a
  // state): it then manages every state the commands it calls use before the first call.
  enum class States { Managed, Own };

  explicit CommandHarness(States kind = States::Managed) {
    if (kind == States::Managed) app::register_managed_states(states);
    app::register_all_commands(dispatcher);
  }

  // Calls `command` for `app` from the window `window` and answers at once; the answer comes
  // when the command has ended, so that a test can overlap calls. A name that is no command
  // answers as the shell does, with a failure.
  std::future<CommandAnswer> start(framework::AppHandle& app, const std::string& command, nlohmann::json args,
                                   std::string window = "main") {
    auto answer = std::make_shared<std::promise<CommandAnswer>>();
    std::future<CommandAnswer> future = answer->get_future();
    const bool handled = dispatcher.dispatch({command, std::move(args), &app, &states, std::move(window)},
                                             [answer](bool ok, nlohmann::ordered_json value) {
                                               answer->set_value({ok, std::move(value)});
                                             });
    if (!handled) answer->set_value({false, app::not_found_text(command)});
    return future;
  }

  // The same, waiting for the answer.
  CommandAnswer call(framework::AppHandle& app, const std::string& command, nlohmann::json args,
                     std::string window = "main") {
    return start(app, command, std::move(args), std::move(window)).get();
  }

  framework::StateRegistry states;
  framework::TaskRunner runner;
  app::Dispatcher dispatcher{runner};
};

}  // namespace quarn::test
