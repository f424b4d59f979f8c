#include "java/commands.h"

namespace quarn::java {

void register_commands(framework::CommandBinder& /*binder*/) {}

}  // namespace quarn::java
