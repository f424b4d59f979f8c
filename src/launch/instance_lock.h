#pragma once
// What keeps one instance from running twice, whichever launcher process starts it (this one, a
// second one, or one started again after this one was killed): an exclusive lock on a file in
// the instance folder. The launch takes it before it prepares anything and hands its descriptor
// to the game's process, which holds the lock for as long as it runs (or a process it passed the
// descriptor on to), with or without the launcher.
#include <filesystem>

#include "base/result.h"
#include "platform/file_lock.h"

namespace quarn::launch {

// The lock of the instance folder `dir`, or "Esta instancia ya se encuentra en ejecución." when a
// game of that instance holds it. A folder where no lock can be had at all (a file system without
// locks, a folder that cannot be written) is not refused: the lock is then empty, and only this
// launcher's table of running games guards the instance. The game's process is handed its
// descriptor; this process lets go of its own when the lock object ends.
Result<platform::FileLock> claim_instance_run_lock(const std::filesystem::path& dir);

}  // namespace quarn::launch
