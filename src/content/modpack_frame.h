#pragma once
// The frame of a modpack installation, whichever catalogue it comes from: its phase table, the
// downloads of its files ten at a time with their events, the part of the bar its game
// installation takes, and its one final event once the new instance is free again. Its events
// go through an installation's reporter of the new instance (install_reporter).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "content/content_state.h"
#include "content/install_guard.h"
#include "framework/operation.h"
#include "framework/operation_faults.h"
#include "install/install_phases.h"
#include "install/install_run.h"
#include "install/progress.h"

namespace quarn::content {

inline constexpr std::size_t kModpackDownloadSlots = 10;

// The phases of a modpack installation, one table per catalogue: its texts and percents, the
// part of the scale its game installation takes, and the texts of its failures.
struct ModpackPhases {
  framework::Phase prepare;    // "{} {}": the loader's name and the game version
  framework::Phase downloads;  // "{}": the files done of their total, as "3/25"
  framework::Phase overrides;
  framework::Phase game;                  // the game installation's own 0..100 is shown on this range
  std::string_view failed;                // the phase of the final "error" event
  framework::FaultTexts thrown_download;  // a download that threw
};

// Runs download(0) … download(count - 1), ten at a time, and waits for all of them. Each one that
// succeeds reports the downloads phase with the files done so far of `total` ("3/25") and the
// file it answered; a failed one is not counted. Answers how many were downloaded, or the first
// failure in job order.
Result<std::uint64_t> download_pack_files(const framework::OperationReporter& reporter,
                                          const ModpackPhases& phases, std::size_t count, std::uint64_t total,
                                          const std::function<Result<std::string>(std::size_t)>& download);

// The part of the scale the game installation reports on; it leaves the final event to the
// modpack.
install::WithinOperation modpack_game(const framework::OperationReporter& reporter,
                                      const ModpackPhases& phases);

// Runs `fill` with the new instance `id` marked busy (it has just been created), then sends the
// one final event of the modpack: "installed" when `fill` succeeded, else "error" with the
// table's phase and the failure (a fault thrown by `fill` included), once the instance is free
// again. The instance stays as `fill` left it: not installed, as the game installation marks it
// only at its very end.
template <class Fill>
auto fill_new_instance(const framework::OperationReporter& reporter, const ModpackPhases& phases,
                       ContentState& state, const std::string& id, Fill&& fill) -> decltype(fill()) {
  return framework::run_operation(
      install::kInstallFaults,
      [&] {
        const ContentInstallGuard busy = ContentInstallGuard::mark(state, id);
        return fill();
      },
      [&](const auto& filled) {
        install::report_install_end(
            reporter, filled ? std::nullopt : std::optional<std::string>(filled.error()), phases.failed);
      });
}

}  // namespace quarn::content
