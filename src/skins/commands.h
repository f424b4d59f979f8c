#pragma once
// Module skins, file by file:
//   commands.h — binds the module's commands
//   gallery.h — the skin gallery in skins/
//   checks.h — the id, model and PNG checks every skin goes through
//   application.h — putting a skin on an account: upload or an offline account's assignment file
//   upload.h — the upload to a Microsoft profile
//   hosts.h — the skins' remote places
#include "framework/command.h"

namespace quarn::skins {

// Binds the commands this module owns.
void register_commands(framework::CommandBinder& binder);

}  // namespace quarn::skins
