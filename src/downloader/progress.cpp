#include "downloader/progress.h"

#include <algorithm>
#include <cmath>

namespace quarn::downloader {

nlohmann::json install_progress_json(const InstallProgressPayload& p) {
  nlohmann::json j = nlohmann::json::object();
  j["instanceId"] = p.instance_id;
  j["status"] = p.status;
  j["phase"] = p.phase;
  j["percent"] = static_cast<unsigned>(p.percent);
  j["currentFile"] = p.current_file;
  j["error"] = p.error ? nlohmann::json(*p.error) : nlohmann::json(nullptr);
  return j;
}

void emit_install_progress(framework::AppHandle& app, const InstallProgressPayload& payload) {
  app.emit("install-progress", install_progress_json(payload));
}

void report_install_progress(framework::AppHandle& app, const std::string& instance_id, const std::string& status,
                             const std::string& phase, std::uint8_t percent, const std::string& current_file,
                             const std::optional<std::string>& error) {
  InstallProgressPayload payload{instance_id, status, phase, std::min<std::uint8_t>(percent, 100), current_file,
                                 error};
  try {
    emit_install_progress(app, payload);
  } catch (...) {
    // A progress event that cannot be delivered never stops an installation.
  }
}

std::uint8_t empty_batch_percent(float start, float span) {
  float value = std::round(start + span);
  return static_cast<std::uint8_t>(std::clamp(value, 0.0f, 255.0f));
}

std::uint8_t finished_download_percent(std::uint64_t done, std::uint64_t total, float start, float span) {
  if (total == 0) return std::min<std::uint8_t>(empty_batch_percent(start, span), 99);
  float value = static_cast<float>(done) / static_cast<float>(total) * span + start;
  value = std::clamp(value, 0.0f, 99.0f);
  return static_cast<std::uint8_t>(std::round(value));
}

}  // namespace quarn::downloader
