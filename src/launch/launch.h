#pragma once
// Module launch: the game launch (launch.h): the profiles, read into the install module's version
// profile record, turned into class path, main class and asset settings (launch_profile.h),
// placeholders and argument expansion (placeholders.h), the command line and the game's environment
// (command_line.h), the Java choice (java_choice.h), the running-games table with its reservation
// and stop (running_games.h), the lock that keeps an instance from running twice across launcher
// processes (instance_lock.h: the instances module's run lock, handed to the game; a lock that
// cannot be taken refuses the launch), the output readers with redaction (game_output.h), the
// monitor (monitor.h) and the crash signatures (crash_analysis.h).
//
// Starting a game: the checks, the Java, the command line, the process, and the hand-over to
// the output readers and the monitor.
#include <cstdint>
#include <optional>
#include <string>

#include "base/result.h"
#include "framework/app_handle.h"
#include "instances/instance_state.h"
#include "json/json.h"
#include "launch/java_choice.h"
#include "launch/launcher_state.h"

namespace quarn::launch {

struct LaunchConfig {
  std::string instance_id;
  std::string account_id;
  std::uint32_t ram_mb = 0;
  std::optional<std::string> java_path;

  static constexpr auto json_fields() {
    using namespace quarn::json;
    return record<LaunchConfig>("LaunchConfig", required("instanceId", &LaunchConfig::instance_id),
                                required("accountId", &LaunchConfig::account_id),
                                required("ramMb", &LaunchConfig::ram_mb),
                                optional("javaPath", &LaunchConfig::java_path));
  }
};

// Answers once the game's process has started and is watched; the game's output, crash and end
// follow as events.
Result<void> launch_game(framework::AppHandle& app, LauncherState& state, instances::InstanceState& instances,
                         const LaunchConfig& config, const JavaLookup& java);

}  // namespace quarn::launch
