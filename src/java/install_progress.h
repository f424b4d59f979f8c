#pragma once
// The "java-install-progress" event of a managed Java installation.
#include <cstdint>
#include <optional>
#include <string>

#include "framework/app_handle.h"
#include "framework/operation.h"
#include "json/json.h"

namespace quarn::java {

struct JavaInstallProgressPayload {
  std::uint32_t major_version = 0;  // always the version asked for
  // Written as "installing", "installed" or "error".
  framework::OperationStatus status = framework::OperationStatus::Working;
  std::string phase;  // the text shown; the error itself in an "error" event
  std::uint8_t percent = 0;
  std::optional<std::string> java_path;  // only in the "installed" event
  std::optional<std::string> error;      // only in an "error" event

  static constexpr auto json_fields() {
    using namespace quarn::json;
    return record<JavaInstallProgressPayload>(
        "JavaInstallProgressPayload", required("majorVersion", &JavaInstallProgressPayload::major_version),
        required("status", &JavaInstallProgressPayload::status),
        required("phase", &JavaInstallProgressPayload::phase),
        required("percent", &JavaInstallProgressPayload::percent),
        required("javaPath", &JavaInstallProgressPayload::java_path),
        required("error", &JavaInstallProgressPayload::error));
  }
};

// Sends the event; one that cannot be sent leaves a line on standard error and nothing more.
void emit_java_install_progress(framework::AppHandle& app, const JavaInstallProgressPayload& payload);

}  // namespace quarn::java
