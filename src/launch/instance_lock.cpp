#include "launch/instance_lock.h"

#include <string>

#include "instances/run_lock.h"
#include "launch/running_games.h"

namespace quarn::launch {

Result<platform::FileLock> claim_instance_run_lock(const std::filesystem::path& dir) {
  std::error_code ec;
  platform::FileLock lock = instances::take_run_lock(dir, ec);
  if (lock.held()) return lock;
  if (platform::held_elsewhere(ec)) return fail(std::string(kAlreadyRunning));
  const std::string obstacle = instances::run_lock_obstacle(ec);
  if (!obstacle.empty())
    return fail("No se puede iniciar la instancia: en el lugar de su bloqueo de ejecución (.game.lock) hay " +
                obstacle + ". Quítalo de la carpeta de la instancia y vuelve a intentarlo.");
  return fail("No se puede iniciar la instancia: no se pudo tomar su bloqueo de ejecución (.game.lock): " +
              ec.message());
}

}  // namespace quarn::launch
