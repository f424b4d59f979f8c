#pragma once
// CurseForge modpacks: one file of a modpack project becomes a new, installed instance. The
// archive comes from the CDN, the mods it names are resolved through the API in batches and
// downloaded ten at a time straight to disk, the overrides are copied, then the game and loader
// are installed. The pack file and every mod must carry a SHA-1 and match it; a pack file
// without one is refused before anything is downloaded or created.
#include <cstdint>
#include <optional>
#include <string>

#include "base/result.h"
#include "content/loader_upgrade.h"
#include "curseforge/modpack_archive.h"
#include "framework/app_handle.h"
#include "instances/instance.h"

namespace quarn::curseforge {

inline constexpr std::size_t kCfFileBatch = 50;

Result<instances::InstanceInstallResult> install_curseforge_modpack(
    framework::AppHandle& app, const content::ManagedStates& states, std::uint64_t project_id,
    std::optional<std::uint64_t> file_id, const std::optional<std::string>& java_path);

}  // namespace quarn::curseforge
