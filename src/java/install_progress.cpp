/*
 * Sends one installation progress event; building the JSON sits inside the try too, so its
 * exceptions are also only logged.
 */
#include "java/install_progress.h"

#include <exception>

#include "base/log.h"

namespace quarn::java {

void emit_java_install_progress(framework::AppHandle& app, const JavaInstallProgressPayload& payload) {
  try {
    app.emit("java-install-progress", json::to_value(payload));
  } catch (const std::exception& e) {
    log_ignored_error("java-install-progress no enviado", e.what());
  }
}

}  // namespace quarn::java
