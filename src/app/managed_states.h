#pragma once
#include "framework/state_registry.h"

namespace quarn::app {

// Registers AuthState, InstanceState, LauncherState, ContentState and InstallState, in that
// order, with their initial values.
void register_managed_states(framework::StateRegistry& registry);

}  // namespace quarn::app
