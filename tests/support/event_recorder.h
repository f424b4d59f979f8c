#pragma once
// An AppHandle for tests: records emitted events and opened addresses, serves a chosen
// data directory (with a fault on request) and carries optional network overrides.
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "framework/app_handle.h"

namespace quarn::test {

// An event as the page receives it (through the same writer as the bridge's).
struct RecordedEvent {
  std::string name;
  nlohmann::json payload;    // for lookups by key
  std::string payload_text;  // compact, members in the order they were emitted
};

class EventRecorder : public framework::AppHandle {
 public:
  explicit EventRecorder(std::filesystem::path data_dir = {}) : data_dir_(std::move(data_dir)) {}

  void emit(std::string_view event, const nlohmann::ordered_json& payload) override;
  std::filesystem::path data_dir() const override;
  const framework::NetworkOverrides* network_overrides() const override;
  Result<void> open_url(const std::string& url) override;
  Result<void> open_path(const std::filesystem::path& path) override;

  void set_network_overrides(framework::NetworkOverrides overrides);
  // The first data_dir() call after an install-progress event of `phase` throws (once): a fault
  // in the middle of an installation, away from any download.
  void throw_once_after_phase(std::string phase);
  std::vector<RecordedEvent> events() const;
  std::vector<RecordedEvent> events_named(std::string_view name) const;
  std::vector<std::string> opened() const;
  // Waits until an event of that name has been emitted (false after `timeout_ms`).
  bool wait_for(std::string_view name, int timeout_ms = 10000) const;
  void clear();

 private:
  std::filesystem::path data_dir_;
  framework::NetworkOverrides overrides_;
  mutable std::mutex mutex_;
  mutable std::condition_variable cv_;
  std::vector<RecordedEvent> events_;
  std::vector<std::string> opened_;
  std::string throw_after_phase_;
  mutable bool throw_armed_ = false;
};

}  // namespace quarn::test
