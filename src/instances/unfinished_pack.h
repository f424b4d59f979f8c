#pragma once
// A modpack's new instance is unfinished until all its files are in: a marker file in the
// instance folder says so, locked by the installation that fills it for as long as it runs. A
// marker nobody holds is a pack whose installation ended without its files (it failed, or its
// process was killed); such an instance is never installed as a game, since it would be marked
// installed with mods or overrides missing.
#include <filesystem>
#include <string_view>
#include <utility>

#include "base/result.h"
#include "instances/launcher_files.h"
#include "platform/file_lock.h"

namespace quarn::instances {

class UnfinishedPack {
 public:
  // Writes the marker into the instance folder and holds its lock.
  static Result<UnfinishedPack> begin(const std::filesystem::path& instance_folder);
  // The lock goes with the object; the marker stays unless finish() took it away.

  // Every file of the pack is in place: the marker goes.
  Result<void> finish();

 private:
  UnfinishedPack(std::filesystem::path marker, platform::FileLock lock)
      : marker_(std::move(marker)), lock_(std::move(lock)) {}
  std::filesystem::path marker_;
  platform::FileLock lock_;
};

// Refuses an instance whose pack is still being installed, or whose pack installation ended
// unfinished; in that case the temporary download files it left are removed first.
Result<void> refuse_unfinished_pack(const std::filesystem::path& instance_folder);

}  // namespace quarn::instances
