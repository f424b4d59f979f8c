#pragma once
// The removal of an instance's whole folder. Under the folder's run lock (run_lock.h) the folder
// is first moved, in one rename, out of the instances folder's reach: into `.removed` beside the
// instances, a name no listing reads and no launch can reach. From that moment the instance is
// gone, and no launch can lock or start a game in it; only then are its files removed. What a
// removal leaves there (it failed part-way, or its process was killed) goes at a later removal.
//
// Everything after the lock goes through descriptors (platform/tree_removal.h): `.removed` is
// opened once, the folder is emptied through the lock's own descriptor, and nothing is looked up
// again by path, so no link put in the place of `.removed` or of an entry in it, at any moment,
// takes a removal outside the instances folder. On a full disk, where `.removed` cannot be made,
// the folder is emptied where it stands, still under its lock, its record first. `.removed` is the
// launcher's own name: a file or a link standing there is removed, never what a link leads to.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "instances/side_folders.h"

namespace quarn::instances {

inline constexpr std::string_view kDeleteWhileRunning =
    "No se puede eliminar la carpeta de esta instancia mientras el juego está en ejecución. Cierra el juego "
    "y "
    "vuelve a intentarlo.";

// Moments of a removal at which a test acts (puts a link somewhere, starts a launch); the program
// passes none.
struct RemovalSteps {
  std::function<void()> before_move;                              // locked, `.removed` open
  std::function<void(const std::string& moved_name)> after_move;  // in `.removed`, not emptied
  std::function<void()> before_sweep;                             // the lock let go
  std::function<void()> emptying_in_place;                        // locked, its record gone (full disk)
};

// Removes `folder` (an instance folder directly under `root`) with everything in it. Refused,
// with nothing changed, whenever the run lock cannot be taken: while a game or a launch holds it
// (kDeleteWhileRunning), or with what stops the taking named, each saying what to do. Once the
// folder has been moved away, or its record removed where it stands, the answer is success (no
// list shows it any more) even if the disk did not confirm it or some of its files could not be
// removed: a line on standard error says so, and a moved folder's files go at a later removal.
Result<void> remove_instance_folder(const std::filesystem::path& root, const std::filesystem::path& folder,
                                    const RemovalSteps& steps = {});

}  // namespace quarn::instances
