/*
 * Carries the events of an installation to the app as "install-progress". A reporter from
 * install_reporter passes each event to report_install_progress, which limits the percent, emits
 * the payload and keeps failures from its caller. report_install_end sends the final event through
 * such a reporter.
 */
#include "install/progress.h"

#include <algorithm>
#include <exception>

#include "base/log.h"
#include "install/install_phases.h"

namespace quarn::install {

// Lets exceptions out, unlike report_install_progress, which wraps it.
void emit_install_progress(framework::AppHandle& app, const InstallProgressPayload& payload) {
  app.emit("install-progress", json::to_value(payload));
}

void report_install_progress(framework::AppHandle& app, const std::string& instance_id,
                             framework::OperationStatus status, const std::string& phase,
                             std::uint8_t percent, const std::string& current_file,
                             const std::optional<std::string>& error) {
  InstallProgressPayload payload{instance_id,  status, phase, std::min(percent, framework::kFinishedPercent),
                                 current_file, error};
  // Also called from download workers, which no exception may leave.
  try {
    emit_install_progress(app, payload);
  } catch (const std::exception& e) {
    log_ignored_error("install-progress no enviado", e.what());
  } catch (...) {
    log_ignored_error("install-progress no enviado", "excepción desconocida");
  }
}

// The callback owns its copy of the id but only borrows `app`, so `app` must outlive the reporter.
framework::OperationReporter install_reporter(framework::AppHandle& app, std::string instance_id,
                                              framework::PercentSpan span) {
  return framework::OperationReporter(
      [&app, id = std::move(instance_id)](const framework::OperationEvent& event) {
        report_install_progress(app, id, event.status, event.phase, event.percent, event.file, event.error);
      },
      span);
}

void report_install_end(const framework::OperationReporter& reporter, const std::optional<std::string>& error,
                        std::string_view error_phase) {
  const auto& phases = kGameInstallPhases;
  if (!error) return reporter.succeeded(phases.installed);
  // An empty `error_phase` selects the failure phase of the game installation.
  reporter.failed(std::string(error_phase.empty() ? phases.failed.text : error_phase), *error);
}

}  // namespace quarn::install
