#include "launcher/commands.h"

namespace quarn::launcher {

void register_commands(framework::CommandBinder& /*binder*/) {}

}  // namespace quarn::launcher
