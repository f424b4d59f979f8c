#include "curseforge/commands.h"

namespace quarn::curseforge {

void register_commands(framework::CommandBinder& /*binder*/) {}

}  // namespace quarn::curseforge
