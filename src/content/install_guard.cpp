/*
 * Keeps the ids of busy instances in one set of ContentState, changed under its lock. A guard
 * exists only after its id was inserted and erases it when destroyed, so the state it points to
 * must outlive it.
 */
#include "content/install_guard.h"

#include <mutex>
#include <utility>

namespace quarn::content {

Result<void> begin_content_install(ContentState& state, const instances::InstanceId& instance_id,
                                   std::string_view refusal) {
  std::lock_guard lock(state.lock);
  // Insertion is also the test: `second` is false for an id already in the set, so two callers
  // cannot both find the instance free.
  if (!state.installing_instances.insert(instance_id.text()).second) return fail(std::string(refusal));
  return {};
}

void mark_content_install(ContentState& state, const instances::InstanceId& instance_id) {
  std::lock_guard lock(state.lock);
  state.installing_instances.insert(instance_id.text());
}

void end_content_install(ContentState& state, const instances::InstanceId& instance_id) {
  std::lock_guard lock(state.lock);
  state.installing_instances.erase(instance_id.text());
}

Result<ContentInstallGuard> ContentInstallGuard::begin(ContentState& state,
                                                       const instances::InstanceId& instance_id,
                                                       std::string_view refusal) {
  // A refusal returns before a guard exists, so no destructor erases the mark of the installation
  // that holds it.
  QUARN_CHECK(begin_content_install(state, instance_id, refusal));
  return ContentInstallGuard(state, instance_id);
}

ContentInstallGuard ContentInstallGuard::mark(ContentState& state, const instances::InstanceId& instance_id) {
  mark_content_install(state, instance_id);
  return ContentInstallGuard(state, instance_id);
}

ContentInstallGuard::ContentInstallGuard(ContentInstallGuard&& other) noexcept
    : state_(other.state_), id_(std::move(other.id_)) {
  // Without this the moved-from guard would erase the id while the new one still holds it.
  other.state_ = nullptr;
}

ContentInstallGuard::~ContentInstallGuard() {
  if (state_) end_content_install(*state_, id_);
}

}  // namespace quarn::content
