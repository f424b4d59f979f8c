#pragma once
// Layout of the shared game files under the data directory; the installation writes it and
// the launch reads it, both through these helpers.
#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace quarn::install {

inline std::filesystem::path minecraft_core_dir(const std::filesystem::path& data_dir) {
  return data_dir / "minecraft_core";
}
inline std::filesystem::path libraries_dir(const std::filesystem::path& core) {
  return core / "libraries";
}
inline std::filesystem::path assets_dir(const std::filesystem::path& core) {
  return core / "assets";
}

// minecraft_core/versions/<version id>, for an id that passes the relative-path check.
Result<std::filesystem::path> version_dir(const std::filesystem::path& core, std::string_view version_id);

// assets/objects/<first two hex digits>/<sha1>
std::filesystem::path asset_object_path(const std::filesystem::path& core, std::string_view sha1);

}  // namespace quarn::install
