#pragma once
#include "framework/command.h"

namespace quarn::modrinth {

// Binds the commands this module owns.
void register_commands(framework::CommandBinder& binder);

}  // namespace quarn::modrinth
