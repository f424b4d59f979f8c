/*
 * Builds the paths of versions and asset objects under the core directory.
 */
#include "install/game_files.h"

#include "security/safe_path.h"

namespace quarn::install {

Result<std::filesystem::path> version_dir(const std::filesystem::path& core, std::string_view version_id) {
  // A refused id fails here, before it is joined to `core`.
  QUARN_TRY(std::filesystem::path id, security::safe_relative_path(version_id));
  return core / "versions" / id;
}

// A hash starting `ab12` lies in `objects/ab/`, under its full hash.
std::filesystem::path asset_object_path(const std::filesystem::path& core, std::string_view sha1) {
  return assets_dir(core) / "objects" / std::string(sha1.substr(0, 2)) / std::string(sha1);
}

}  // namespace quarn::install
