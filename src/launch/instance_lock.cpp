/*
 * Decides whether a launch may hold an instance folder and words the refusal when it may not.
 * claim_instance_run_lock tries the lock first and looks for the cause only after a failure,
 * ending with the system's own error when no narrower cause fits.
 */
#include "launch/instance_lock.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "base/file_error.h"
#include "instances/launcher_files.h"
#include "instances/paths.h"
#include "launch/running_games.h"

namespace quarn::launch {

bool instance_gone(const std::filesystem::path& dir) {
  if (!instances::folder_identity(dir)) return true;
  struct stat st {};
  // Only ENOENT counts as gone: a record that cannot be examined for another reason, or a dangling
  // link in its place, still counts as present.
  return ::lstat((dir / instances::kRecordFile).c_str(), &st) != 0 && errno == ENOENT;
}

Result<instances::RunLock> claim_instance_run_lock(const std::filesystem::path& dir) {
  instances::RunLockResult lock = instances::take_run_lock(dir);
  if (lock) return std::move(*lock);
  if (lock.held_elsewhere()) return fail(std::string(kAlreadyRunning));
  // A folder that left its path was moved away by a deletion, unless a link stands there now.
  if (instances::instance_folder_is_link(dir))
    return fail(instances::linked_instance_refusal(dir, kCannotStart));
  // Stands after the link check because a link has no folder identity either and would be reported
  // as a deleted instance.
  if (lock.held_by_removal() || !instances::folder_identity(dir)) return fail(kInstanceGone);
  if (instances::run_lock_moved(lock.error())) return fail(kFolderMoved);
  const std::string obstacle = instances::run_lock_obstacle(lock.error());
  if (!obstacle.empty())
    return fail("No se puede iniciar la instancia: en el lugar de su bloqueo de ejecución (.game.lock) hay " +
                obstacle + ". Quítalo de la carpeta de la instancia y vuelve a intentarlo.");
  return fail("No se puede iniciar la instancia: no se pudo tomar su bloqueo de ejecución (.game.lock): " +
              file_error_text(lock.error()));
}

}  // namespace quarn::launch
