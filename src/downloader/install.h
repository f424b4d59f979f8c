#pragma once
// Installing one game version with the instance's mod loader into the shared game files.
#include <optional>
#include <string>

#include "base/result.h"
#include "framework/app_handle.h"

namespace quarn::downloader {

inline constexpr std::uint64_t kInstallTimeoutSeconds = 120;
inline constexpr std::uint64_t kProfileCap = 16'777'216;
inline constexpr std::size_t kMaxAssetObjects = 100'000;
inline constexpr std::string_view kAssetObjectsBase = "https://resources.download.minecraft.net/";

// Runs the whole pipeline: manifest, version profile, client jar, libraries and natives, loader
// profile, assets and the legacy copies. Emits "installing" progress only; the caller reports
// the final outcome. `game_version` is already trimmed and checked.
Result<std::string> install_game_version(framework::AppHandle& app, const std::string& instance_id,
                                         const std::string& game_version, const std::string& loader_name,
                                         const std::optional<std::string>& loader_version,
                                         const std::optional<std::string>& java_path);

}  // namespace quarn::downloader
