#pragma once
// Modrinth modpacks: the one installation both Modrinth paths share (an .mrpack held in memory
// becomes a new, installed instance), the catalogue command that downloads a pack's .mrpack, and
// the import of a .mrpack file from the user's disk.
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "content/loader_upgrade.h"
#include "content/modpack_install.h"
#include "framework/app_handle.h"
#include "instances/instance.h"
#include "modrinth/mrpack_archive.h"
#include "security/http_client.h"

namespace quarn::modrinth {

inline constexpr std::uint64_t LOCAL_MRPACK_MAX_BYTES = 268'435'456;

// Where the archive came from and what the caller adds to it.
struct MrpackSource {
  std::optional<std::string> preferred_name;
  std::optional<std::string> icon_url;
  std::optional<std::string> project_id;  // both ids or neither
  std::optional<std::string> version_id;
  std::optional<std::string> java_path;
};

// Reads and checks the archive, then creates the instance, downloads the pack's files (ten at a
// time, every one verified), writes the overrides and the marker, and installs the game and the
// loader. A failure after the instance exists leaves it in the library, not installed, once every
// download has ended, and sends one "error" progress event.
Result<instances::InstanceInstallResult> install_mrpack_archive(
    framework::AppHandle& app, const content::ManagedStates& states, std::string archive,
    const MrpackSource& source, const security::HttpClient& client, const MrpackReadLimits& limits = {});

// The catalogue command: the project's version (the given one, else the first listed), its
// .mrpack downloaded and verified, then the shared installation.
Result<instances::InstanceInstallResult> install_modrinth_modpack(
    framework::AppHandle& app, const content::ManagedStates& states, std::string_view project_id,
    const std::optional<std::string>& version_id, const std::optional<std::string>& java_path);

// A .mrpack from disk (at most 256 MiB), named after its file.
Result<instances::InstanceInstallResult> import_local_mrpack(framework::AppHandle& app,
                                                             const content::ManagedStates& states,
                                                             const std::string& mrpack_path,
                                                             const std::optional<std::string>& java_path);

// The instance name a local file gives: its last component without its last extension.
std::optional<std::string> local_pack_name(const std::string& path);

}  // namespace quarn::modrinth
