#include "app/managed_states.h"

#include <memory>
#include <string>

#include "auth/auth_state.h"
#include "content/content_state.h"
#include "install/install_state.h"
#include "instances/instance_state.h"
#include "launch/launcher_state.h"
#include "launch/running_games.h"

namespace quarn::app {

void register_managed_states(framework::StateRegistry& registry) {
  registry.manage(std::make_shared<auth::AuthState>());
  auto instances = std::make_shared<instances::InstanceState>();
  auto launcher = std::make_shared<launch::LauncherState>();
  // The deletion of an instance's folder asks the launch's table whether a game of it runs here.
  instances->runs_game = [games = launcher->running_games](const std::string& id) {
    return launch::has_game(*games, id);
  };
  registry.manage(instances);
  registry.manage(launcher);
  registry.manage(std::make_shared<content::ContentState>());
  registry.manage(std::make_shared<install::InstallState>());
}

}  // namespace quarn::app
