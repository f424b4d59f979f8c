#pragma once
// Module install: the installation: its command install_minecraft_instance, the installation run
// install_instance_and_mark (the command reads its id and loader texts in
// install_instance_from_texts), the install state, install_game_version with its steps (manifest,
// libraries, natives, loaders, assets), the version profile record that the game's and the loaders'
// profiles are read into, shared with the launch (version_profile.h), the rules of its entries
// (rules.h), the Forge and NeoForge official installers (official_installer.h), parallel verified
// downloads, the game installation's phase table and fault words (install_phases.h), the install-
// progress event with its reporter install_reporter and the one final event report_install_end.
//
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
