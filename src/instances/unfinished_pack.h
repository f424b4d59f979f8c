#pragma once
// A modpack's new instance is unfinished until all its files are in: a marker file in the
// instance folder says so, locked by the installation that fills it for as long as it runs. A
// marker nobody holds is a pack whose installation ended without its files (it failed, or its
// process was killed); such an instance is never installed as a game, since it would be marked
// installed with mods or overrides missing.
//
// Each of these reaches the marker and the list through the instance's folder held open
// (InstanceFolder), never through its path: a link swapped in for the folder leads none of them
// elsewhere.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "instances/instance_folder.h"
#include "instances/launcher_files.h"
#include "platform/file_lock.h"
#include "platform/unique_fd.h"

namespace quarn::instances {

class UnfinishedPack {
 public:
  // Writes the marker into the instance folder and holds its lock.
  static Result<UnfinishedPack> begin(const InstanceFolder& folder);
  // The lock goes with the object; the marker stays unless finish() took it away.

  // Every file of the pack is in place: the marker goes.
  Result<void> finish();

 private:
  UnfinishedPack(platform::UniqueFd folder, platform::FileLock lock)
      : folder_(std::move(folder)), lock_(std::move(lock)) {}
  platform::UniqueFd folder_;  // the instance's folder, where the marker lies
  platform::FileLock lock_;
};

// Lists the files a pack writes into the instance (paths relative to it, '/'-separated, checked),
// before the first of them is downloaded. The list stands until the pack's game has been
// installed, so that a pack is known unfinished by its files even when its marker went.
Result<void> record_pack_files(const InstanceFolder& folder, const std::vector<std::string>& paths);

// Refuses an instance whose pack is still being installed, or whose pack installation ended
// unfinished: its marker is there with nobody holding it, or a file the pack's list names is
// missing ("Al modpack de esta instancia le faltan archivos (5 de 20, entre ellos mods/a.jar).
// Elimina la instancia e instala el modpack de nuevo."). The temporary download files a pack left
// are removed first; a file the pack's list names stays, whatever its name looks like. A folder
// that is not there (or was a link when it was opened) holds no pack to refuse.
Result<void> refuse_unfinished_pack(const InstanceFolder& folder);

// The pack's game is installed: its list of files goes, and with it the check of each file, so a
// file the user removes afterwards is the user's choice.
void forget_pack_files(const InstanceFolder& folder);

}  // namespace quarn::instances
