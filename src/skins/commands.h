#pragma once
// Module skins: the skin gallery in skins/ (gallery.h), the id, model and PNG checks (checks.h),
// applying a skin: the upload to a Microsoft profile (upload.h) and an offline account's assignment
// file (application.h).
#include "framework/command.h"

namespace quarn::skins {

// Binds the commands this module owns.
void register_commands(framework::CommandBinder& binder);

}  // namespace quarn::skins
