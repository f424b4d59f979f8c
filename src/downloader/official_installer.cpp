#include "downloader/loaders.h"

namespace quarn::downloader {

// Forge and NeoForge need a Java runtime to run their installer; until that road exists the
// installation says so plainly instead of leaving a half-made instance.
Result<nlohmann::json> install_with_official_installer(framework::AppHandle& /*app*/,
                                                       const security::HttpClient& /*client*/,
                                                       const LoaderRequest& request) {
  return fail("La instalación de " + request.loader_name +
              " aún no está disponible en esta versión de Quarn Launcher.");
}

}  // namespace quarn::downloader
