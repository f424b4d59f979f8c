#include "instances/folder_removal.h"

#include <system_error>

#include "base/file_error.h"
#include "base/log.h"
#include "instances/run_lock.h"
#include "platform/file_lock.h"
#include "platform/uuid.h"

namespace quarn::instances {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kCannotDelete = "No se puede eliminar la carpeta de esta instancia: ";

std::string refusal(const RunLockResult& lock) {
  if (lock.held_elsewhere()) return std::string(kDeleteWhileRunning);
  if (run_lock_moved(lock.error()))
    return std::string(kCannotDelete) + "la carpeta cambió mientras se comprobaba. Vuelve a intentarlo.";
  const std::string obstacle = run_lock_obstacle(lock.error());
  if (!obstacle.empty())
    return std::string(kCannotDelete) + "en el lugar de su bloqueo de ejecución (.game.lock) hay " +
           obstacle +
           ". Cierra el juego si está abierto, quita eso de la carpeta de la instancia y vuelve a "
           "intentarlo.";
  return std::string(kCannotDelete) + "no se pudo tomar su bloqueo de ejecución (" +
         file_error_text(lock.error()) + "). Cierra el juego si está abierto y vuelve a intentarlo.";
}

void remove_moved_folder(const fs::path& moved) {
  std::error_code ec;
  fs::remove_all(moved, ec);
  if (ec) log_ignored_error("carpeta eliminada " + moved.string() + " no vaciada", ec.message());
}

// Removes what earlier removals left; a folder another removal is still emptying (it holds the
// folder's lock) is left to it.
void sweep_removed(const fs::path& removed) {
  std::error_code ec;
  for (fs::directory_iterator it(removed, ec), end; !ec && it != end; it.increment(ec)) {
    const platform::LockResult busy = platform::FileLock::take(it->path(), platform::FileLock::Target::Folder,
                                                               platform::FileLock::Wait::No);
    if (busy.held_elsewhere()) continue;
    remove_moved_folder(it->path());
  }
}

}  // namespace

Result<void> remove_instance_folder(const fs::path& root, const fs::path& folder) {
  const fs::path removed = root / kRemovedInstancesFolder;
  {
    RunLockResult lock = take_run_lock(folder);
    if (!lock) return fail(refusal(lock));
    std::error_code ec;
    fs::create_directories(removed, ec);
    // A link there would take the folder, and the sweep, to wherever it leads.
    if (!ec && fs::is_symlink(fs::symlink_status(removed, ec)))
      ec = std::make_error_code(std::errc::too_many_symbolic_link_levels);
    if (ec) return fail("No se pudo eliminar la carpeta de la instancia: " + file_error_text(ec));
    const fs::path moved = removed / (folder.filename().string() + "." + platform::new_uuid_v4());
    fs::rename(folder, moved, ec);
    if (ec) return fail("No se pudo eliminar la carpeta de la instancia: " + file_error_text(ec));
    // Still under the lock: a launch that opened the folder before it moved is refused while it
    // is held, and afterwards finds the folder gone from the instance's path.
    remove_moved_folder(moved);
  }
  sweep_removed(removed);
  return {};
}

}  // namespace quarn::instances
