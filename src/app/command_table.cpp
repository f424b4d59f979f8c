/*
 * Holds the fixed list of command names and answers two questions about a name: where it stands in
 * the list, and whether it is one of the two answered in place. Dispatcher uses the position to
 * index its handlers, in bind and in dispatch alike, so the order of the names carries no meaning
 * of its own there.
 */
#include "app/command_table.h"

namespace quarn::app {

// Positions count from 0, so list_instances is 2. A name added or removed needs kCommandCount
// changed with it: too many names do not compile, too few leave empty entries that an empty name
// would match.
const std::array<std::string_view, kCommandCount> kCommandNames = {
    "get_app_version",
    "get_system_memory_gb",
    "list_instances",
    "get_instance",
    "create_instance",
    "update_instance",
    "delete_instance",
    "set_instance_custom_icon",
    "open_instance_folder",
    "fetch_minecraft_versions",
    "install_minecraft_instance",
    "detect_java_installations",
    "install_managed_java",
    "list_accounts",
    "get_active_account",
    "set_active_account",
    "create_offline_account",
    "remove_account",
    "login_microsoft_webview",
    "start_microsoft_device_login",
    "complete_microsoft_device_login",
    "cancel_microsoft_device_login",
    "refresh_account_session",
    "list_saved_skins",
    "import_local_skin",
    "download_default_skin",
    "delete_saved_skin",
    "apply_skin",
    "get_account_local_skin",
    "launch_minecraft_instance",
    "stop_minecraft_instance",
    "get_running_instances",
    "search_modrinth",
    "list_modrinth_versions",
    "inspect_modrinth_project",
    "install_modrinth_content",
    "install_mod_with_loader_upgrade",
    "create_compatible_instance_and_install_mod",
    "install_modrinth_modpack",
    "import_local_mrpack",
    "has_curseforge_api_key",
    "save_curseforge_api_key",
    "delete_curseforge_api_key",
    "search_curseforge",
    "list_curseforge_versions",
    "inspect_curseforge_project",
    "install_curseforge_content",
    "install_cf_mod_with_loader_upgrade",
    "create_compatible_instance_and_install_cf_mod",
    "install_curseforge_modpack",
    "list_screenshots",
    "get_screenshot_full",
    "delete_screenshot",
    "open_screenshot_folder",
    "open_screenshot_file",
    "export_screenshot",
    "ping_minecraft_server",
};

std::optional<std::size_t> match_command(std::string_view name) {
  // Length first, then whole-name comparison: no allocation, no folding, no prefixes.
  for (std::size_t i = 0; i < kCommandNames.size(); ++i) {
    const auto& candidate = kCommandNames[i];
    if (candidate.size() == name.size() && candidate == name) return i;
  }
  return std::nullopt;
}

bool is_synchronous_command(std::string_view name) {
  // bind aborts on these names and dispatch answers them before it reaches the handlers, so a name
  // added here needs its own branch there.
  return name == "get_app_version" || name == "get_system_memory_gb";
}

}  // namespace quarn::app
