#pragma once
// Module modrinth, file by file:
//   commands.h — binds the module's commands
//   hosts.h — the catalogue's hosts and those a modpack's files may name
//   records.h — what is read of the API's project and version replies
//   api.h — the checks of ids and versions from the page, and the API reads
//   browse.h — search, version list and inspection
//   install.h — a project into an instance: the content plan with its dependency walk
//   mrpack_index.h — a modpack's index and its rules
//   mrpack_archive.h — the .mrpack archive reader with its limits
//   mrpack_install.h — the modpack plan behind install_modrinth_modpack and import_local_mrpack
#include "framework/command.h"

namespace quarn::modrinth {

// Binds the commands this module owns.
void register_commands(framework::CommandBinder& binder);

}  // namespace quarn::modrinth
