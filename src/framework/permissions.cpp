/*
 * Decides by exact text which commands a page may call, and by prefix which addresses may be
 * handed to the system. The plug-in commands come from one fixed list that is built, sorted and
 * then searched by bisection; the program's own commands are not listed and pass on window and
 * origin alone. Bridge::invoke asks before it parses arguments or dispatches, and answers a
 * refusal with the text built here, while the page code uses the address check for links and
 * popups.
 */
#include "framework/permissions.h"

#include <algorithm>
#include <initializer_list>

#include "base/ascii.h"

namespace quarn::framework {

namespace {

// Turns short names into the full form the page sends: plug-in "dialog" with "open" becomes
// "plugin:dialog|open". The lookup compares whole strings, so a name must be spelled here exactly
// as the page calls it.
void add(std::vector<std::string>& out, std::string_view plugin,
         std::initializer_list<std::string_view> commands) {
  for (auto c : commands) out.push_back("plugin:" + std::string(plugin) + "|" + std::string(c));
}

bool starts_with_ci(std::string_view text, std::string_view prefix) {
  // Keeps text[i] within range in the loop below.
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (ascii_lower(text[i]) != prefix[i]) return false;
  return true;
}

}  // namespace

Permissions Permissions::main_window_grant() {
  Permissions p;
  auto& g = p.granted_;
  add(g, "app",
      {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
       "supports_multiple_windows", "framework_version", "version"});
  add(g, "dialog", {"message", "open", "save"});
  add(g, "event", {"emit", "emit_to", "listen", "unlisten"});
  add(g, "image", {"from_bytes", "from_path", "new", "rgba", "size"});
  add(g, "menu",
      {"append",
       "create_default",
       "get",
       "insert",
       "is_checked",
       "is_enabled",
       "items",
       "new",
       "popup",
       "prepend",
       "remove",
       "remove_at",
       "set_accelerator",
       "set_as_app_menu",
       "set_as_help_menu_for_nsapp",
       "set_as_window_menu",
       "set_as_windows_menu_for_nsapp",
       "set_checked",
       "set_enabled",
       "set_icon",
       "set_text",
       "text"});
  add(g, "opener", {"open_url", "reveal_item_in_dir"});
  add(g, "path",
      {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"});
  add(g, "resources", {"close"});
  add(g, "tray",
      {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
       "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
       "set_visible"});
  add(g, "webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"});
  add(g, "window",
      {"activity_name",
       "available_monitors",
       "close",
       "current_monitor",
       "cursor_position",
       "get_all_windows",
       "inner_position",
       "inner_size",
       "internal_toggle_maximize",
       "is_always_on_top",
       "is_closable",
       "is_decorated",
       "is_enabled",
       "is_focused",
       "is_fullscreen",
       "is_maximizable",
       "is_maximized",
       "is_minimizable",
       "is_minimized",
       "is_resizable",
       "is_visible",
       "maximize",
       "minimize",
       "monitor_from_point",
       "outer_position",
       "outer_size",
       "primary_monitor",
       "scale_factor",
       "scene_identifier",
       "start_dragging",
       "theme",
       "title",
       "toggle_maximize",
       "unmaximize"});
  // The binary search needs this order. Sorting here leaves the lists above free to be written in
  // any order, but a command added after this point could be missed.
  std::sort(g.begin(), g.end());
  return p;
}

bool Permissions::is_granted_plugin_command(std::string_view command) const {
  return std::binary_search(granted_.begin(), granted_.end(), command);
}

bool Permissions::allows(std::string_view command, std::string_view window_label,
                         bool from_app_origin) const {
  if (window_label != kMainWindowLabel || !from_app_origin) return false;
  // A command shorter than seven characters is compared whole, so it counts as the program's own;
  // whether it exists is for the dispatcher to tell.
  if (command.substr(0, 7) != "plugin:") return true;
  return is_granted_plugin_command(command);
}

bool Permissions::opener_allows_url(std::string_view url) {
  return starts_with_ci(url, "https://") || starts_with_ci(url, "mailto:") || starts_with_ci(url, "tel:");
}

std::string not_allowed_text(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

}  // namespace quarn::framework
