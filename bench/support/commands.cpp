/*
 * Sets up a dispatcher with its states and commands, and turns its callback-style answer into a
 * blocking call.
 */
#include "bench/support/commands.h"

#include <future>

#include "lib/managed_states.h"

namespace quarn::bench {

Commands::Commands() {
  lib::register_managed_states(states);
  lib::register_all_commands(dispatcher);
}

std::pair<bool, nlohmann::ordered_json> Commands::call(framework::AppHandle& app, const std::string& command,
                                                       nlohmann::json args) {
  // The callback holds this promise by reference, so the frame must last until the answer arrives;
  // a second answer would throw.
  std::promise<std::pair<bool, nlohmann::ordered_json>> answer;
  auto future = answer.get_future();
  dispatcher.dispatch({command, std::move(args), &app, &states, "main"},
                      [&](bool ok, nlohmann::ordered_json value) {
                        answer.set_value({ok, std::move(value)});
                      });
  return future.get();
}

}  // namespace quarn::bench
