#pragma once
#include "framework/command.h"

namespace quarn::launch {

// Binds the commands this module owns.
void register_commands(framework::CommandBinder& binder);

}  // namespace quarn::launch
