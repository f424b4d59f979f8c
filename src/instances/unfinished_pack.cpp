#include "instances/unfinished_pack.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "security/body_sink.h"

namespace quarn::instances {

namespace fs = std::filesystem;

Result<UnfinishedPack> UnfinishedPack::begin(const fs::path& instance_folder) {
  fs::path marker = instance_folder / kUnfinishedPackMarker;
  platform::LockResult lock =
      platform::FileLock::take(marker, platform::FileLock::Target::CreatedFile, platform::FileLock::Wait::No);
  if (!lock) return fail("Error marcando el modpack como en instalación: " + lock.error().message());
  return UnfinishedPack(std::move(marker), std::move(*lock));
}

Result<void> UnfinishedPack::finish() {
  if (::unlink(marker_.c_str()) != 0 && errno != ENOENT)
    return fail("Error completando el modpack: " + std::string(std::strerror(errno)));
  return {};
}

Result<void> refuse_unfinished_pack(const fs::path& instance_folder) {
  const fs::path marker = instance_folder / kUnfinishedPackMarker;
  const platform::LockResult lock = platform::FileLock::take(marker, platform::FileLock::Target::ExistingFile,
                                                             platform::FileLock::Wait::No);
  if (lock.error() == std::errc::no_such_file_or_directory) return {};
  if (lock.held_elsewhere()) return fail("El modpack de esta instancia aún se está instalando.");
  // Nobody fills the pack any more: what its downloads were writing when it ended goes.
  security::remove_abandoned_parts_below(instance_folder);
  return fail(
      "La instalación del modpack de esta instancia no terminó y le faltan archivos. Elimina la instancia e "
      "instala el modpack de nuevo.");
}

}  // namespace quarn::instances
