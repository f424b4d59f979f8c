#include "content/commands.h"

namespace quarn::content {

void register_commands(framework::CommandBinder& /*binder*/) {}

}  // namespace quarn::content
