#pragma once
// Module modrinth: the Modrinth catalogue: its hosts (hosts.h), records and API access (records.h,
// api.h), search, version list and inspection (browse.h), the content plan with its dependency walk
// and the loader switch and compatible instance for a mod (install.h); modpacks: the index and its
// rules (mrpack_index.h), the archive reader with its limits (mrpack_archive.h), the modpack plan
// behind install_modrinth_modpack and import_local_mrpack (mrpack_install.h); its commands.
#include "framework/command.h"

namespace quarn::modrinth {

// Binds the commands this module owns.
void register_commands(framework::CommandBinder& binder);

}  // namespace quarn::modrinth
