#pragma once
// Module launch, file by file:
//   launch.h — the game launch: prepare_launch (checks, run lock, Java, command line), then the start
//   launch_profile.h — the profiles read into class path, main class and asset settings
//   placeholders.h — the "${key}" placeholders and the expansion of profile arguments
//   command_line.h — the game's command line and environment
//   java_choice.h — which Java runs the game, and the "[JAVA_REQUIRED:N]" texts
//   java_lookup.h — the Java module's probe and scan
//   running_games.h — the table of running games, its reservation and stop
//   instance_lock.h — the run lock handed to the game, so an instance never runs twice
//   game_output.h — each output line redacted, levelled, kept for the crash analysis and sent
//   monitor.h — the watch over one game until it ends
//   crash_analysis.h — the crash signatures
//   launcher_state.h — the module's managed state
//   commands.h — binds the module's commands
//
//   launch_game(app, state, instances, config, java)
//     = reserve the instance in the table of running games (a second launch is refused from here)
//     + prepare_launch(app, id, config, java)        → PreparedLaunch, nothing started yet
//     + start_game (launch.cpp), the prepared game    → the process runs, watched
#include <cstdint>
#include <optional>
#include <string>

#include "base/result.h"
#include "framework/app_handle.h"
#include "instances/instance.h"
#include "instances/instance_state.h"
#include "instances/paths.h"
#include "instances/run_lock.h"
#include "json/json.h"
#include "launch/java_choice.h"
#include "launch/launcher_state.h"
#include "platform/game_process.h"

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

// A game ready to start: its process's request (program, arguments, folder, environment), the
// instance's run lock that the process inherits, and what the start reports.
struct PreparedLaunch {
  instances::Instance instance;
  platform::SpawnRequest request;  // its inherited descriptors are set from `run_lock` at the start
  instances::RunLock run_lock;     // held until the game's process has it
  std::string java_path;           // as chosen, for the start's failure text
  std::uint32_t java_major = 0;
  std::uint32_t memory_mb = 0;
  std::string access_token;  // "0" for an offline account
};

// Everything before the start, in the order whose first refusal the page is told: the data folder
// (its path UTF-8 text without the ':' Java splits paths at), the instance record (its folder no
// link), its run lock (claim_instance_run_lock, on the folder the record was read from), the account,
// the game files, the Java (choose_java) and the command line (no path the launch names split by Java
// inside a path list, check_path_lists; Java's path, the working folder and every argument UTF-8
// text, handed on as they are). Starts nothing; the run lock goes with the answer.
Result<PreparedLaunch> prepare_launch(framework::AppHandle& app, const instances::InstanceId& instance_id,
                                      const LaunchConfig& config, const JavaLookup& java);

// Answers once the game's process has started and is watched; the game's output, crash and end
// follow as events.
Result<void> launch_game(framework::AppHandle& app, LauncherState& state, instances::InstanceState& instances,
                         const LaunchConfig& config, const JavaLookup& java);

}  // namespace quarn::launch
