#include "launch/monitor.h"

#include "launch/crash_analysis.h"

namespace quarn::launch {

nlohmann::ordered_json game_exit_payload(const std::string& instance_id, int exit_code,
                                         std::uint64_t duration_seconds) {
  nlohmann::ordered_json payload;
  payload["instanceId"] = instance_id;
  payload["exitCode"] = exit_code;
  payload["durationSeconds"] = duration_seconds;
  return payload;
}

void monitor_game_process(GameWatch watch) {
  // The wait holds no lock, so a stop can kill the game at any moment. The game's own exit ends
  // its run: what it started and left running may hold its outputs for any time, so the readers
  // only get a short while to drain them. Every line they emit comes before the game's end.
  // Until the status is read below the process stays unreaped, so a stop still reaches its group.
  Result<void> ended = watch.game->process->wait_ended();
  if (ended)
    watch.readers.finish(kOutputDrainGrace);
  else
    watch.readers.join();
  int exit_code = -1;
  if (ended) {
    std::lock_guard guard(watch.game->lock);
    exit_code = game_exit_code(watch.game->process->exit_status(), watch.game->stopped);
  }

  release_game(*watch.table, watch.instance_id, watch.game);

  if (exit_code != 0)
    if (auto crash = analyze_crash(watch.recent->snapshot()))
      watch.app->emit("game-crash", game_crash_payload(watch.instance_id, *crash));

  const auto played = std::chrono::steady_clock::now() - watch.started_at;
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(played).count();
  watch.app->emit("game-exit",
                  game_exit_payload(watch.instance_id, exit_code, static_cast<std::uint64_t>(seconds)));
}

}  // namespace quarn::launch
