#include "instances/unfinished_pack.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "security/body_sink.h"

namespace quarn::instances {

namespace fs = std::filesystem;

Result<UnfinishedPack> UnfinishedPack::begin(const fs::path& instance_folder) {
  fs::path marker = instance_folder / kUnfinishedPackMarker;
  const int fd = ::open(marker.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0)
    return fail("Error marcando el modpack como en instalación: " + std::string(std::strerror(errno)));
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const std::string cause = std::strerror(errno);
    ::close(fd);
    return fail("Error marcando el modpack como en instalación: " + cause);
  }
  return UnfinishedPack(std::move(marker), fd);
}

UnfinishedPack::UnfinishedPack(UnfinishedPack&& other) noexcept
    : marker_(std::move(other.marker_)), fd_(other.fd_) {
  other.fd_ = -1;
}

UnfinishedPack::~UnfinishedPack() {
  if (fd_ >= 0) ::close(fd_);
}

Result<void> UnfinishedPack::finish() {
  if (::unlink(marker_.c_str()) != 0 && errno != ENOENT)
    return fail("Error completando el modpack: " + std::string(std::strerror(errno)));
  return {};
}

Result<void> refuse_unfinished_pack(const fs::path& instance_folder) {
  const fs::path marker = instance_folder / kUnfinishedPackMarker;
  const int fd = ::open(marker.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) return {};
  if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    ::close(fd);
    return fail("El modpack de esta instancia aún se está instalando.");
  }
  // Nobody fills the pack any more: what its downloads were writing when it ended goes.
  security::remove_abandoned_parts_below(instance_folder);
  if (fd >= 0) ::close(fd);
  return fail(
      "La instalación del modpack de esta instancia no terminó y le faltan archivos. Elimina la instancia e "
      "instala el modpack de nuevo.");
}

}  // namespace quarn::instances
