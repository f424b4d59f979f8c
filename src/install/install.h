#pragma once
// Installing one game version with the instance's mod loader into the shared game files.
#include <optional>
#include <string>

#include "base/result.h"
#include "framework/app_handle.h"
#include "install/install_state.h"

namespace quarn::install {

// The total time-out of each metadata request; the game files, file bodies, have the stall bound.
inline constexpr std::uint64_t kInstallTimeoutSeconds = 120;
inline constexpr std::uint64_t kProfileCap = 16'777'216;
inline constexpr std::size_t kMaxAssetObjects = 100'000;
inline constexpr std::string_view kAssetObjectsBase = "https://resources.download.minecraft.net/";

// Runs the whole pipeline: manifest, version profile, client jar, libraries and natives, loader
// profile, assets and the legacy copies. Emits "installing" progress only; the caller reports
// the final outcome. `game_version` is already trimmed and checked.
// Its events take the request's span of the percent scale. A fault thrown inside it leaves
// through the installation run's catcher. The natives step holds the lock of the version folder from
// `natives_locks` while it works.
Result<std::string> install_game_version(framework::AppHandle& app, NativesLocks& natives_locks,
                                         const GameInstallRequest& request);

}  // namespace quarn::install
