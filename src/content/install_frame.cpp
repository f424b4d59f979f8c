#include "content/install_frame.h"

#include <mutex>

#include "downloader/progress.h"

namespace quarn::content {

Result<void> begin_content_install(ContentState& state, const std::string& instance_id,
                                   std::string_view refusal) {
  std::lock_guard lock(state.lock);
  if (!state.installing_instances.insert(instance_id).second) return fail(std::string(refusal));
  return {};
}

void mark_content_install(ContentState& state, const std::string& instance_id) {
  std::lock_guard lock(state.lock);
  state.installing_instances.insert(instance_id);
}

void end_content_install(ContentState& state, const std::string& instance_id) {
  std::lock_guard lock(state.lock);
  state.installing_instances.erase(instance_id);
}

Result<ContentInstallGuard> ContentInstallGuard::begin(ContentState& state, const std::string& instance_id,
                                                       std::string_view refusal) {
  QUARN_CHECK(begin_content_install(state, instance_id, refusal));
  return ContentInstallGuard(state, instance_id);
}

ContentInstallGuard ContentInstallGuard::mark(ContentState& state, const std::string& instance_id) {
  mark_content_install(state, instance_id);
  return ContentInstallGuard(state, instance_id);
}

ContentInstallGuard::ContentInstallGuard(ContentInstallGuard&& other) noexcept
    : state_(other.state_), id_(std::move(other.id_)) {
  other.state_ = nullptr;
}

ContentInstallGuard::~ContentInstallGuard() {
  if (state_) end_content_install(*state_, id_);
}

std::string serialize_content_install_result(const ContentInstallResult& result) {
  return json::to_json(result);
}

void report_content_progress(framework::AppHandle& app, const std::string& instance_id,
                             const std::string& status, const std::string& phase, std::uint8_t percent,
                             const std::string& current_file, const std::optional<std::string>& error) {
  downloader::emit_install_progress(app, {instance_id, status, phase, percent, current_file, error});
}

}  // namespace quarn::content
