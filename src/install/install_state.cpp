/*
 * Gives each version folder its own mutex, made on first request and never removed, so returned
 * references outlive later insertions.
 */
#include "install/install_state.h"

#include "install/install.h"

namespace quarn::install {

std::mutex& NativesLocks::for_folder(const std::filesystem::path& version_dir) {
  std::lock_guard lock(guard_);
  auto& slot = locks_[version_dir.string()];
  if (!slot) slot = std::make_unique<std::mutex>();
  return *slot;
}

InstallState::InstallState() : installer(&install_game_version) {}

}  // namespace quarn::install
