#pragma once
// Module install, file by file:
//   install.h — install_game_version and the install_minecraft_instance command
//   install_run.h — install_instance_and_mark, the one run of every installation into an instance
//   install_state.h — the game installer and the natives locks, a managed state
//   install_phases.h — the game installation's phase table, final events and fault words
//   progress.h — the install-progress event, install_reporter and report_install_end
//   metadata.h — the version manifest, the loader services' JSON, Maven ".sha1" files
//   version_profile.h — the version profile record the installation and the launch read
//   rules.h — which profile entries apply to this machine, and Maven paths
//   platform_rules.h — this build in the words of version profiles
//   libraries.h — a profile's library entry as a verified download
//   downloads.h — batches of verified downloads in parallel
//   natives.h — a version's native libraries unpacked
//   loaders.h — the mod-loader step: a Fabric or Quilt profile, or an official installer's
//   official_installer.h — Forge's and NeoForge's official installer and how its run is judged
//   game_files.h — the layout of the shared game files
//   hosts.h — the hosts an installation may fetch from
//   commands.h — binds the module's commands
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
