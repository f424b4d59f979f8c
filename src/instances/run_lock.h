#pragma once
// The run lock of an instance: an exclusive lock on `.game.lock` in its folder. The launch takes
// it before it prepares anything and hands it to the game's process, which holds it for as long
// as it runs, whichever launcher process started it (launch/instance_lock.h). What must not
// happen under a running game, such as the deletion of its folder, takes the same lock first.
//
//   const platform::LockResult lock = take_run_lock(folder);
//   if (lock.held_elsewhere()) return fail("… en ejecución …");
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/file_lock.h"

namespace quarn::instances {

// Takes the run lock of the instance folder `dir` without waiting, making `.game.lock` when it
// is not there. Without the lock the answer says why: EWOULDBLOCK while a game (or a launch
// about to start one) holds it, ELOOP for a link in its place (never followed, even when it leads
// nowhere), EISDIR for a folder, EINVAL for anything else that is no regular file (a FIFO), or the
// system's error (no such folder, a disk that cannot be written). Nothing in its place is removed.
platform::LockResult take_run_lock(const std::filesystem::path& dir);

// What stands in the lock's place when `ec` says it is no regular file ("un enlace", "una
// carpeta", "algo que no es un archivo normal"); empty for any other failure.
std::string run_lock_obstacle(const std::error_code& ec);

}  // namespace quarn::instances
