#pragma once
// The `install-progress` event: its payload, how it is sent, and the percentages that the
// download batches report.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "framework/app_handle.h"

namespace quarn::downloader {

struct InstallProgressPayload {
  std::string instance_id;
  std::string status;  // "installing", "installed" or "error"
  std::string phase;
  std::uint8_t percent = 0;
  std::string current_file;
  std::optional<std::string> error;
};

// Members in the order instanceId, status, phase, percent, currentFile, error (null when absent).
nlohmann::json install_progress_json(const InstallProgressPayload& payload);

// Sends "install-progress" to every view.
void emit_install_progress(framework::AppHandle& app, const InstallProgressPayload& payload);

// Builds the payload (a percent above 100 becomes 100) and sends it; sending cannot fail the caller.
void report_install_progress(framework::AppHandle& app, const std::string& instance_id, const std::string& status,
                             const std::string& phase, std::uint8_t percent, const std::string& current_file,
                             const std::optional<std::string>& error);

// Percent of a batch with no jobs: start + span, rounded half away from zero, kept within 0..255.
std::uint8_t empty_batch_percent(float start, float span);

// Percent after the `done`-th of `total` downloads finished: done / total * span + start in single
// precision, kept within 0..99 and rounded half away from zero.
std::uint8_t finished_download_percent(std::uint64_t done, std::uint64_t total, float start, float span);

}  // namespace quarn::downloader
