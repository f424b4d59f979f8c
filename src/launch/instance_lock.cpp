#include "launch/instance_lock.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "base/file_error.h"
#include "base/utf8.h"
#include "instances/launcher_files.h"
#include "launch/running_games.h"

namespace quarn::launch {

bool instance_gone(const std::filesystem::path& dir) {
  if (!instances::folder_identity(dir)) return true;
  struct stat st {};
  return ::lstat((dir / instances::kRecordFile).c_str(), &st) != 0 && errno == ENOENT;
}

bool instance_folder_is_link(const std::filesystem::path& dir) {
  struct stat st {};
  return ::lstat(dir.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::string linked_instance_refusal(const std::filesystem::path& dir) {
  const std::string place = (dir.parent_path().filename() / dir.filename()).string();
  return "No se puede iniciar la instancia: en el lugar de su carpeta (" + utf8_lossy(place) +
         ") hay un enlace, y un enlace en ese lugar nunca se sigue. Pon allí la carpeta misma de la "
         "instancia y vuelve a intentarlo.";
}

Result<instances::RunLock> claim_instance_run_lock(const std::filesystem::path& dir) {
  instances::RunLockResult lock = instances::take_run_lock(dir);
  if (lock) return std::move(*lock);
  if (lock.held_elsewhere()) return fail(std::string(kAlreadyRunning));
  // A folder that left its path was moved away by a deletion, unless a link stands there now.
  if (instance_folder_is_link(dir)) return fail(linked_instance_refusal(dir));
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
