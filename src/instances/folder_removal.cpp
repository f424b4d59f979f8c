#include "instances/folder_removal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "base/file_error.h"
#include "base/log.h"
#include "base/utf8.h"
#include "instances/launcher_files.h"
#include "instances/run_lock.h"
#include "instances/side_folders.h"
#include "platform/durable.h"
#include "platform/tree_removal.h"
#include "platform/unique_fd.h"
#include "platform/uuid.h"

namespace quarn::instances {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kCannotDelete = "No se puede eliminar la carpeta de esta instancia: ";
constexpr std::string_view kNotDeleted = "No se pudo eliminar la carpeta de la instancia: ";
constexpr std::string_view kFolderChanged = "la carpeta cambió mientras se comprobaba. Vuelve a intentarlo.";

std::error_code last_error() {
  return {errno, std::generic_category()};
}

Result<void> not_deleted(const std::error_code& ec) {
  return fail(std::string(kNotDeleted) + file_error_text(ec));
}
// ESTALE is what the removal through descriptors answers where the folder it emptied, or one in
// it, no longer stands at its name: a folder that changed, not a network disk gone.
Result<void> not_emptied(const std::error_code& ec) {
  if (ec != std::error_code(ESTALE, std::generic_category())) return not_deleted(ec);
  return fail(std::string(kNotDeleted) + std::string(kFolderChanged));
}
Result<void> folder_changed() {
  return fail(std::string(kCannotDelete) + std::string(kFolderChanged));
}

// Only a lock someone holds is a reason to close a game; the other refusals say what fits them.
std::string refusal(const RunLockResult& lock) {
  if (lock.held_elsewhere()) return std::string(kDeleteWhileRunning);
  const std::string cannot(kCannotDelete);
  if (lock.held_by_removal()) return cannot + "ya se está eliminando.";
  if (run_lock_moved(lock.error())) return cannot + std::string(kFolderChanged);
  const std::string obstacle = run_lock_obstacle(lock.error());
  if (!obstacle.empty())
    return cannot + "en el lugar de su bloqueo de ejecución (.game.lock) hay " + obstacle +
           ". Quita eso de la carpeta de la instancia y vuelve a intentarlo.";
  const std::error_code& ec = lock.error();
  const bool permission = ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted;
  return cannot + "no se pudo tomar su bloqueo de ejecución (" + file_error_text(ec) + "). " +
         (permission ? "Comprueba los permisos de la carpeta de la instancia y vuelve a intentarlo."
                     : "Vuelve a intentarlo.");
}

// A deletion that cannot be taken back answers success, as the list shows it from then on; what
// the disk did not confirm, or what stays of the folder, is told on standard error.
void unconfirmed(const std::string& name, const std::error_code& ec) {
  log_ignored_error("la instancia " + name +
                        " se eliminó, pero el disco no confirmó el cambio (tras un corte de luz podría "
                        "volver)",
                    file_error_text(ec));
}

// With no room to move the folder away, it is emptied where it stands, under its lock: its record
// goes first, so that no list shows it and no launch that comes after the lock starts in it. From
// then on the instance is gone: only a folder changed meanwhile (another one now at its name) is
// a failure. The files go only once the record's removal is on the disk, so that a power cut
// never brings the record back over a half-emptied folder.
Result<void> remove_in_place(int root_fd, const std::string& name, const RunLock& lock,
                             const RemovalSteps& steps) {
  const std::string record(kRecordFile);
  if (::unlinkat(lock.folder_fd(), record.c_str(), 0) != 0 && errno != ENOENT)
    return not_deleted(last_error());
  if (const std::error_code ec = platform::flush_folder(lock.folder_fd())) {
    unconfirmed(name, ec);
    log_ignored_error("los archivos de la instancia " + name + " siguen en su carpeta", file_error_text(ec));
    return {};
  }
  if (steps.emptying_in_place) steps.emptying_in_place();
  std::error_code left = platform::empty_folder(lock.folder_fd());
  if (!left) left = platform::remove_emptied_folder(root_fd, name, lock.folder_fd());
  if (left == std::error_code(ESTALE, std::generic_category())) return not_emptied(left);
  if (left) {
    log_ignored_error("archivos de la instancia eliminada " + name + " no quitados", file_error_text(left));
    return {};
  }
  if (const std::error_code ec = platform::flush_folder(root_fd)) unconfirmed(name, ec);
  return {};
}

}  // namespace

Result<void> remove_instance_folder(const fs::path& root, const fs::path& folder, const RemovalSteps& steps) {
  const std::string name = folder.filename().string();
  const platform::UniqueFd root_fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!root_fd) return not_deleted(last_error());
  platform::UniqueFd removed;
  {
    RunLockResult lock = take_run_lock_to_remove(folder);
    if (!lock) return fail(refusal(lock));
    if (!platform::stands_at(root_fd.get(), name, lock->folder_fd())) return folder_changed();
    std::error_code ec;
    removed = open_side_folder(root_fd.get(), kRemovedInstancesFolder, ec);
    if (is_disk_full(ec)) return remove_in_place(root_fd.get(), name, *lock, steps);
    // The folder at fault is named: the one removed folders go to.
    if (ec)
      return fail(std::string(kNotDeleted) + "no se pudo usar la carpeta " +
                  utf8_lossy((root / kRemovedInstancesFolder).native()) + ": " +
                  (ec == std::error_code(ESTALE, std::generic_category()) ? std::string(kFolderChanged)
                                                                          : file_error_text(ec)));
    if (steps.before_move) steps.before_move();
    // A `.removed` moved away since it was opened may now be anywhere: nothing goes into it.
    if (!platform::stands_at(root_fd.get(), std::string(kRemovedInstancesFolder), removed.get()))
      return folder_changed();
    const std::string moved = name + "." + platform::new_uuid_v4();
    if (::renameat(root_fd.get(), name.c_str(), removed.get(), moved.c_str()) != 0) {
      ec = last_error();
      return is_disk_full(ec) ? remove_in_place(root_fd.get(), name, *lock, steps) : not_deleted(ec);
    }
    // The instance is gone once its name has left the instances folder on the disk too: a power
    // cut after the answer must not bring it back. A disk that does not confirm it makes no
    // failure of it: the list no longer shows the instance, and the folder is not moved back (that
    // too would wait on the same disk). What was moved goes at a later sweep.
    if (const std::error_code flushed = platform::flush_folder(root_fd.get())) unconfirmed(name, flushed);
    // What went may be something put at the instance's path since the lock was taken, or the
    // entry may have been swapped since: nothing more is done, and a later sweep takes what is
    // there through its own descriptors.
    if (!platform::stands_at(removed.get(), moved, lock->folder_fd())) return folder_changed();
    if (steps.after_move) steps.after_move(moved);
    // Still under the lock: a launch that opened the folder before it moved is refused while it
    // is held, and afterwards finds the folder gone from the instance's path. Emptied through the
    // lock's own descriptor, the folder is the one that moved, whatever now bears its name.
    std::error_code left = platform::empty_folder(lock->folder_fd());
    if (!left) left = platform::remove_emptied_folder(removed.get(), moved, lock->folder_fd());
    if (left) log_ignored_error("carpeta eliminada " + moved + " no vaciada", left.message());
  }
  if (steps.before_sweep) steps.before_sweep();
  if (platform::stands_at(root_fd.get(), std::string(kRemovedInstancesFolder), removed.get()))
    sweep_side_folder(removed.get());
  return {};
}

}  // namespace quarn::instances
