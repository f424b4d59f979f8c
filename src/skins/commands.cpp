#include "skins/commands.h"

namespace quarn::skins {

void register_commands(framework::CommandBinder& /*binder*/) {}

}  // namespace quarn::skins
