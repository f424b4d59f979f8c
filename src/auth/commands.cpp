#include "auth/commands.h"

namespace quarn::auth {

void register_commands(framework::CommandBinder& /*binder*/) {}

}  // namespace quarn::auth
