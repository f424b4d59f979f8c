#include "screenshots/commands.h"

namespace quarn::screenshots {

void register_commands(framework::CommandBinder& /*binder*/) {}

}  // namespace quarn::screenshots
