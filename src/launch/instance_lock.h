#pragma once
// What keeps one instance from running twice, whichever launcher process starts it (this one, a
// second one, or one started again after this one was killed): the instance's run lock
// (instances/run_lock.h). The launch takes it before it prepares anything and hands its
// descriptor to the game's process, which holds the lock for as long as it runs (or a process it
// passed the descriptor on to), with or without the launcher.
#include <filesystem>

#include "base/result.h"
#include "platform/file_lock.h"

namespace quarn::launch {

// The lock of the instance folder `dir`, or "Esta instancia ya se encuentra en ejecución." when a
// game of that instance holds it. A lock that cannot be taken refuses the launch as well, since a
// second launcher process would find none either: a link, a folder or anything but a regular file
// in its place ("No se puede iniciar la instancia: en el lugar de su bloqueo de ejecución
// (.game.lock) hay una carpeta. Quítalo …", and it is left there), or the system's refusal ("… no
// se pudo tomar su bloqueo de ejecución (.game.lock): " + cause). The game's process is handed the
// descriptor; this process lets go of its own when the lock object ends.
Result<platform::FileLock> claim_instance_run_lock(const std::filesystem::path& dir);

}  // namespace quarn::launch
