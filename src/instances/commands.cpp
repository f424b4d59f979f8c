#include "instances/commands.h"

namespace quarn::instances {

void register_commands(framework::CommandBinder& /*binder*/) {}

}  // namespace quarn::instances
