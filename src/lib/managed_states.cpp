/*
 * Gives the registry one default-constructed state object from each of five modules, auth,
 * instances, launcher, content and downloader, as shared pointers, and keeps no pointer of its
 * own.
 */
#include "lib/managed_states.h"

#include <memory>

#include "auth/auth_state.h"
#include "content/content_state.h"
#include "downloader/install_state.h"
#include "instances/instance_state.h"
#include "launcher/launcher_state.h"

namespace quarn::lib {

void register_managed_states(framework::StateRegistry& registry) {
  registry.manage(std::make_shared<auth::AuthState>());
  registry.manage(std::make_shared<instances::InstanceState>());
  registry.manage(std::make_shared<launcher::LauncherState>());
  registry.manage(std::make_shared<content::ContentState>());
  registry.manage(std::make_shared<downloader::InstallState>());
}

}  // namespace quarn::lib
