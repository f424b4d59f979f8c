#pragma once
// Module curseforge, file by file:
//   commands.h — binds the module's commands
//   api_key.h — the API key: keyring, environment, or the build's QUARN_CURSEFORGE_BUILD_KEY
//   records.h — the API's records, read strictly
//   api.h — authenticated API reads and CDN downloads, capped while they stream
//   hosts.h — the API's and the CDN's hosts
//   browse.h — search, inspection and file lists as catalogue records
//   install.h — a project into an instance: the content plan with its dependency walk
//   modpack_archive.h — a modpack's manifest, override folder and loader choice
//   modpack_install.h — install_curseforge_modpack: its plan with the batched file records
#include "framework/command.h"

namespace quarn::curseforge {

// Binds the commands this module owns.
void register_commands(framework::CommandBinder& binder);

}  // namespace quarn::curseforge
