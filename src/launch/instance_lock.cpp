#include "launch/instance_lock.h"

#include "base/log.h"
#include "launch/running_games.h"

namespace quarn::launch {

namespace {

constexpr const char* kLockFile = ".game.lock";

}  // namespace

Result<platform::FileLock> claim_instance_run_lock(const std::filesystem::path& dir) {
  const std::filesystem::path file = dir / kLockFile;
  // Never through a link: the lock belongs to this folder alone.
  std::error_code ec;
  platform::FileLock lock = platform::FileLock::take(file, platform::FileLock::Target::CreatedFile,
                                                     platform::FileLock::Wait::No, ec);
  if (lock.held()) return lock;
  if (platform::held_elsewhere(ec)) return fail(std::string(kAlreadyRunning));
  log_ignored_error("bloqueo de ejecución " + file.string() + " no disponible", ec.message());
  return platform::FileLock();
}

}  // namespace quarn::launch
