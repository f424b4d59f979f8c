#pragma once
// The guard that lets one instance run one content or modpack installation at a time, whichever
// catalogue it comes from.
#include <string>
#include <string_view>

#include "base/result.h"
#include "content/content_state.h"
#include "instances/paths.h"

namespace quarn::content {

// Refusal of a second Modrinth content installation into one instance.
inline constexpr const char* kModrinthInstallBusy =
    "Ya hay otra instalación de contenido en curso en esta instancia.";
// Refusal of a second CurseForge content installation into one instance.
inline constexpr const char* kCurseForgeInstallBusy = "Ya hay otra instalación en curso en esta instancia.";

// Marks the instance busy, or fails with `refusal` when it already is (the mark then stays with
// the installation that holds it).
Result<void> begin_content_install(ContentState& state, const instances::InstanceId& instance_id,
                                   std::string_view refusal);
// Marks an instance that a modpack installation has just created; it cannot be busy yet.
void mark_content_install(ContentState& state, const instances::InstanceId& instance_id);
// Frees the instance; freeing a free one does nothing.
void end_content_install(ContentState& state, const instances::InstanceId& instance_id);

// Holds an instance's mark from a successful begin (or mark) until it goes out of scope, so
// every way out of an installation, a thrown fault included, frees the instance exactly once.
class ContentInstallGuard {
 public:
  static Result<ContentInstallGuard> begin(ContentState& state, const instances::InstanceId& instance_id,
                                           std::string_view refusal);
  static ContentInstallGuard mark(ContentState& state, const instances::InstanceId& instance_id);
  ContentInstallGuard(ContentInstallGuard&& other) noexcept;
  ContentInstallGuard& operator=(ContentInstallGuard&&) = delete;
  ContentInstallGuard(const ContentInstallGuard&) = delete;
  ~ContentInstallGuard();

 private:
  ContentInstallGuard(ContentState& state, instances::InstanceId instance_id)
      : state_(&state), id_(std::move(instance_id)) {}
  ContentState* state_;
  instances::InstanceId id_;
};

}  // namespace quarn::content
