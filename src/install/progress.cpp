#include "install/progress.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "base/log.h"
#include "install/install_phases.h"

namespace quarn::install {

void emit_install_progress(framework::AppHandle& app, const InstallProgressPayload& payload) {
  app.emit("install-progress", json::to_value(payload));
}

void report_install_progress(framework::AppHandle& app, const std::string& instance_id,
                             const std::string& status, const std::string& phase, std::uint8_t percent,
                             const std::string& current_file, const std::optional<std::string>& error) {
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

void InstallReporter::installing(const std::string& phase, std::uint8_t percent,
                                 const std::string& file) const {
  report_install_progress(app, instance_id, "installing", phase, span.at(percent), file);
}

void report_install_end(framework::AppHandle& app, const std::string& instance_id,
                        const std::optional<std::string>& error, std::string_view error_phase) {
  const auto& phases = kGameInstallPhases;
  if (!error) {
    report_install_progress(app, instance_id, "installed", phases.installed.shown(), phases.installed.start,
                            "");
    return;
  }
  const framework::Phase failed =
      error_phase.empty() ? phases.failed : framework::Phase{error_phase, phases.failed.start, 0};
  report_install_progress(app, instance_id, "error", failed.shown(), failed.start, "", error);
}

std::uint8_t empty_batch_percent(float start, float span) {
  float value = std::round(start + span);
  return static_cast<std::uint8_t>(std::clamp(value, 0.0f, 255.0f));
}

std::uint8_t finished_download_percent(std::uint64_t done, std::uint64_t total, float start, float span) {
  const std::uint8_t ceiling = kGameInstallPhases.download_ceiling;
  if (total == 0) return std::min(empty_batch_percent(start, span), ceiling);
  float value = static_cast<float>(done) / static_cast<float>(total) * span + start;
  value = std::clamp(value, 0.0f, static_cast<float>(ceiling));
  return static_cast<std::uint8_t>(std::round(value));
}

}  // namespace quarn::install
