#pragma once
// The install-progress event that every installation sends.
#include <cstdint>
#include <optional>
#include <string>

#include "framework/app_handle.h"
#include "framework/operation.h"
#include "json/json.h"

namespace quarn::install {

struct InstallProgressPayload {
  std::string instance_id;
  // Written as "installing", "installed" or "error".
  framework::OperationStatus status = framework::OperationStatus::Working;
  std::string phase;
  std::uint8_t percent = 0;
  std::string current_file;
  std::optional<std::string> error;

  static constexpr auto json_fields() {
    using namespace quarn::json;
    return record<InstallProgressPayload>("InstallProgressPayload",
                                          required("instanceId", &InstallProgressPayload::instance_id),
                                          required("status", &InstallProgressPayload::status),
                                          required("phase", &InstallProgressPayload::phase),
                                          required("percent", &InstallProgressPayload::percent),
                                          required("currentFile", &InstallProgressPayload::current_file),
                                          optional("error", &InstallProgressPayload::error));
  }
};

// Emits "install-progress" with the payload.
void emit_install_progress(framework::AppHandle& app, const InstallProgressPayload& payload);

// Builds the payload (a percent above 100 becomes 100) and emits it. An event that cannot be sent
// changes nothing for the caller: the failure goes to standard error.
void report_install_progress(framework::AppHandle& app, const std::string& instance_id,
                             framework::OperationStatus status, const std::string& phase,
                             std::uint8_t percent, const std::string& current_file,
                             const std::optional<std::string>& error = std::nullopt);

// The reporter of an installation into an instance: its events are install-progress events of
// the instance, shown on `span` (all of the scale on its own; the part a modpack gave it when it
// runs inside one). A modpack reports through one too.
framework::OperationReporter install_reporter(framework::AppHandle& app, std::string instance_id,
                                              framework::PercentSpan span = {});

// The one final event of an installation into an instance: "installed" when `error` is empty,
// else "error" with `error_phase` and the error (the game installation's own phase when none is
// given). Every installation, alone or inside a modpack, ends with exactly one, sent from here.
void report_install_end(const framework::OperationReporter& reporter, const std::optional<std::string>& error,
                        std::string_view error_phase = {});

}  // namespace quarn::install
