#pragma once
// Module curseforge: the API key from the keyring, the environment or the build setting
// QUARN_CURSEFORGE_BUILD_KEY (empty by default) and its commands (api_key.h); the API's records,
// read strictly (records.h); authenticated API reads and CDN downloads, capped while they stream,
// CDN redirects followed by the fetch within the CDN hosts (api.h); search, inspection and file
// lists in the catalogue records (browse.h); the content plan with its dependency walk, and the
// loader switch and compatible instance for a mod (install.h); modpacks: the manifest, the override
// folder and the loader choice (modpack_archive.h), install_curseforge_modpack: its modpack plan
// with the batched file records (modpack_install.h).
#include "framework/command.h"

namespace quarn::curseforge {

// Binds the commands this module owns.
void register_commands(framework::CommandBinder& binder);

}  // namespace quarn::curseforge
