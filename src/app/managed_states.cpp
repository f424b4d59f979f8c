#include "app/managed_states.h"

#include <memory>

#include "auth/auth_state.h"
#include "content/content_state.h"
#include "install/install_state.h"
#include "instances/instance_state.h"
#include "launch/launcher_state.h"

namespace quarn::app {

void register_managed_states(framework::StateRegistry& registry) {
  registry.manage(std::make_shared<auth::AuthState>());
  registry.manage(std::make_shared<instances::InstanceState>());
  registry.manage(std::make_shared<launch::LauncherState>());
  registry.manage(std::make_shared<content::ContentState>());
  registry.manage(std::make_shared<install::InstallState>());
}

}  // namespace quarn::app
