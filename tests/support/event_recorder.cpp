/*
 * Keeps events and opened addresses in memory under one mutex, so commands may emit from their
 * threads while a test reads. emit() appends and wakes wait_for(); the readers return copies that
 * later events cannot change. A requested fault goes through two steps: emit() arms it at the
 * chosen phase, and the next data_dir() throws. The network overrides are not under the mutex, so
 * set them before starting a command.
 */
#include "support/event_recorder.h"

#include <chrono>
#include <filesystem>
#include <system_error>

#include "json/json.h"
#include "platform/data_dir.h"

namespace quarn::test {

void EventRecorder::emit(std::string_view event, const nlohmann::ordered_json& payload) {
  // Recorded as the page receives it: the bridge's text, and that text read back.
  std::string text = json::to_json(payload);
  nlohmann::json received = nlohmann::json::parse(text);
  std::lock_guard lock(mutex_);
  events_.push_back({std::string(event), std::move(received), std::move(text)});
  if (!throw_after_phase_.empty() && event == "install-progress" &&
      payload.value("phase", std::string()) == throw_after_phase_) {
    // Clearing the phase as the fault is armed makes it fire once: a second event of the same
    // phase arms nothing.
    throw_armed_ = true;
    throw_after_phase_.clear();
  }
  cv_.notify_all();
}

std::filesystem::path EventRecorder::data_dir() const {
  {
    std::lock_guard lock(mutex_);
    if (throw_armed_) {
      // Disarmed before the throw, so the following call answers normally. The flag is mutable
      // because this method is const.
      throw_armed_ = false;
      throw std::filesystem::filesystem_error("data folder", std::make_error_code(std::errc::io_error));
    }
  }
  return data_dir_.empty() ? platform::resolve_data_dir() : data_dir_;
}

void EventRecorder::throw_once_after_phase(std::string phase) {
  std::lock_guard lock(mutex_);
  throw_after_phase_ = std::move(phase);
}

const framework::NetworkOverrides* EventRecorder::network_overrides() const {
  // Null stands for no overrides. Otherwise the pointer leads to the member itself, so it is valid
  // only while the recorder lives.
  return overrides_.empty() ? nullptr : &overrides_;
}

Result<void> EventRecorder::open_url(const std::string& url) {
  std::lock_guard lock(mutex_);
  opened_.push_back(url);
  return {};
}

Result<void> EventRecorder::open_path(const std::filesystem::path& path) {
  std::lock_guard lock(mutex_);
  opened_.push_back(path.string());
  return {};
}

void EventRecorder::set_network_overrides(framework::NetworkOverrides overrides) {
  overrides_ = std::move(overrides);
}

std::vector<RecordedEvent> EventRecorder::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

std::vector<RecordedEvent> EventRecorder::events_named(std::string_view name) const {
  std::lock_guard lock(mutex_);
  std::vector<RecordedEvent> out;
  for (const auto& e : events_)
    if (e.name == name) out.push_back(e);
  return out;
}

std::vector<std::string> EventRecorder::opened() const {
  std::lock_guard lock(mutex_);
  return opened_;
}

bool EventRecorder::wait_for(std::string_view name, int timeout_ms) const {
  std::unique_lock lock(mutex_);
  // The condition is tested before any waiting and covers all recorded events, so an earlier one
  // answers true at once. Call clear() first to wait for a new one.
  return cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
    for (const auto& e : events_)
      if (e.name == name) return true;
    return false;
  });
}

// Forgets the records only: a requested or armed fault stays in place.
void EventRecorder::clear() {
  std::lock_guard lock(mutex_);
  events_.clear();
  opened_.clear();
}

}  // namespace quarn::test
