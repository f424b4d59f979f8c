#pragma once
// The install-progress event that every installation sends, and the percentages its download
// batches report.
#include <cstdint>
#include <optional>
#include <string>

#include "framework/app_handle.h"
#include "json/json.h"

namespace quarn::downloader {

struct InstallProgressPayload {
  std::string instance_id;
  std::string status;  // "installing", "installed" or "error"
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
                             const std::string& status, const std::string& phase, std::uint8_t percent,
                             const std::string& current_file,
                             const std::optional<std::string>& error = std::nullopt);

// Percent of a batch with no jobs: start + span, rounded half away from zero, kept within 0..255.
std::uint8_t empty_batch_percent(float start, float span);

// Percent after the `done`-th of `total` downloads finished: done / total * span + start in single
// precision, kept within 0..99 and rounded half away from zero.
std::uint8_t finished_download_percent(std::uint64_t done, std::uint64_t total, float start, float span);

}  // namespace quarn::downloader
