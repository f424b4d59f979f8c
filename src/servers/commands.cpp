#include "servers/commands.h"

namespace quarn::servers {

void register_commands(framework::CommandBinder& /*binder*/) {}

}  // namespace quarn::servers
