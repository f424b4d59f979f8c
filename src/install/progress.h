#pragma once
// The install-progress event that every installation sends, and the percentages its download
// batches report.
#include <cstdint>
#include <optional>
#include <string>

#include "framework/app_handle.h"
#include "framework/operation.h"
#include "json/json.h"

namespace quarn::install {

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

// Where an installation's "installing" events go: its instance, and the span of the percent scale
// it reports on (all of it on its own; the part a modpack gave it when it runs inside one).
struct InstallReporter {
  framework::AppHandle& app;
  std::string instance_id;
  framework::PercentSpan span{};

  // Sends "installing" with the phase text, the installation's own percent placed on its span,
  // and the current file.
  void installing(const std::string& phase, std::uint8_t percent, const std::string& file) const;
};

// The one final event of an installation into an instance: "installed" when `error` is empty,
// else "error" with `error_phase` and the error (the game installation's own phase when none is
// given). Every installation, alone or inside a modpack, ends with exactly one, sent from here.
void report_install_end(framework::AppHandle& app, const std::string& instance_id,
                        const std::optional<std::string>& error, std::string_view error_phase = {});

// Percent of a batch with no jobs: start + span, rounded half away from zero, kept within 0..255.
std::uint8_t empty_batch_percent(float start, float span);

// Percent after the `done`-th of `total` downloads finished: done / total * span + start in single
// precision, kept within 0..the download ceiling of the installation's phases and rounded half away from
// zero.
std::uint8_t finished_download_percent(std::uint64_t done, std::uint64_t total, float start, float span);

}  // namespace quarn::install
