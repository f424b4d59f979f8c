/*
 * Connects the launch, stop and list commands to the launcher's game functions. Each handler takes
 * its arguments and the shared launcher state from the invocation and answers in JSON, and
 * register_commands ties the handlers to the names they are called by.
 */
#include "launch/commands.h"

#include "framework/record_arg.h"
#include "instances/paths.h"
#include "launch/java_lookup.h"
#include "launch/launch.h"
#include "launch/running_games.h"

namespace quarn::launch {

namespace {

Result<nlohmann::ordered_json> cmd_launch_minecraft_instance(const framework::Invocation& inv) {
  QUARN_TRY(const LaunchConfig config, framework::record_arg<LaunchConfig>(inv, "config"));
  QUARN_CHECK(launch_game(*inv.app, inv.state<LauncherState>(), inv.state<instances::InstanceState>(), config,
                          system_java_lookup(*inv.app)));
  // A successful launch has no value to report, so the answer is JSON null.
  return nlohmann::ordered_json(nullptr);
}

Result<nlohmann::ordered_json> cmd_stop_minecraft_instance(const framework::Invocation& inv) {
  QUARN_TRY(const std::string raw_id, inv.arg<std::string>("instanceId"));
  // The id comes from the caller as raw text; only one that passes validation reaches the running
  // games.
  QUARN_TRY(const std::string id, instances::validate_instance_id(raw_id));
  return nlohmann::ordered_json(stop_game(*inv.state<LauncherState>().running_games, id));
}

Result<nlohmann::ordered_json> cmd_get_running_instances(const framework::Invocation& inv) {
  // Made an array explicitly: a default-constructed JSON value is null, so with no game running
  // the answer would be null instead of [].
  nlohmann::ordered_json ids = nlohmann::ordered_json::array();
  for (std::string& id : running_instance_ids(*inv.state<LauncherState>().running_games))
    ids.push_back(std::move(id));
  return ids;
}

}  // namespace

void register_commands(framework::CommandBinder& binder) {
  binder.bind("launch_minecraft_instance", cmd_launch_minecraft_instance);
  binder.bind("stop_minecraft_instance", cmd_stop_minecraft_instance);
  binder.bind("get_running_instances", cmd_get_running_instances);
}

}  // namespace quarn::launch
