#pragma once
// What keeps one instance from running twice, whichever launcher process starts it (this one, a
// second one, or one started again after this one was killed): the instance's run lock
// (instances/run_lock.h). The launch takes it before it prepares anything and hands its
// descriptors to the game's process, which holds the lock for as long as it runs (or a process it
// passed them on to), with or without the launcher.
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"
#include "instances/run_lock.h"

namespace quarn::launch {

// The lock of the instance folder `dir`, or "Esta instancia ya se encuentra en ejecución." when a
// game of that instance holds it (or a launch about to start one). A deletion of the instance
// under way, or a folder already gone, is kInstanceGone; a link in the folder's place is
// instances::linked_instance_refusal, and is not followed. A lock that cannot be taken refuses the
// launch as well, since a second launcher process would find none either: a link, a folder or
// anything but a regular file in its place ("No se puede iniciar la instancia: en el lugar de su
// bloqueo de ejecución (.game.lock) hay una carpeta. Quítalo …", and it is left there), a folder
// replaced meanwhile (kFolderMoved), or the system's refusal ("… no se pudo tomar su bloqueo de
// ejecución (.game.lock): " + cause). The game's process is handed the descriptors; this process
// lets go of its own when the lock ends.
Result<instances::RunLock> claim_instance_run_lock(const std::filesystem::path& dir);

// Whether the instance of the folder `dir` is gone or going: no folder there (or a link), or no
// record in it.
bool instance_gone(const std::filesystem::path& dir);

// How a refusal of a launch begins; one whose instance folder's place holds a link is
// instances::linked_instance_refusal with it: "No se puede iniciar la instancia: en el lugar de su
// carpeta (instances/<id>) hay un enlace, …". The launch never follows one there, so what it leads
// to is neither read nor started.
inline constexpr std::string_view kCannotStart = "No se puede iniciar la instancia";

// The refusal of a launch that meets the deletion of its instance, or finds it gone.
inline constexpr const char* kInstanceGone =
    "No se puede iniciar la instancia: se está eliminando o ya no existe.";
// The same when the record could not be read for it: a failure of reading the record keeps its
// own beginning, and the cause says what happened.
inline constexpr const char* kRecordGone =
    "No se pudo leer instance.json: la instancia se está eliminando o ya no existe.";

// The refusal of a launch whose instance folder is no longer the one its record was read from.
inline constexpr const char* kFolderMoved =
    "No se puede iniciar la instancia: su carpeta se movió o se eliminó mientras se preparaba el inicio. "
    "Vuelve a intentarlo.";

}  // namespace quarn::launch
