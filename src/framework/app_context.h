#pragma once
// The compiled, read-only configuration the desktop shell starts from.
#include <string>

#include "base/build_info.h"
#include "framework/asset_set.h"
#include "framework/permissions.h"

namespace quarn::framework {

struct WindowConfig {
  std::string label = "main";
  std::string title = "Quarn Launcher";
  std::string url = "index.html";
  int width = 1360, height = 860;
  int min_width = 1000, min_height = 660;
  bool center = true;
  bool decorations = false;
  bool shadow = true;
  bool resizable = true;
  unsigned background_rgba = 0x141418ff;
  bool zoom_hotkeys_enabled = false;
  bool drag_drop_enabled = true;  // the shell takes file drops, so the page never sees them
  bool incognito = false;
};

struct PackageInfo {
  std::string name = "Quarn Launcher";
  std::string version = kAppVersion;
  std::string description;
};

struct AppContext {
  std::string product_name;
  std::string identifier;
  PackageInfo package;
  WindowConfig main_window;
  std::string csp;  // policy without the script hashes, added per page when served
  Permissions permissions;
  const AssetSet* assets = nullptr;
  std::string window_icon_resource;  // Qt resource path of the window icon
};

// The app's own origin: scheme and host of every page served from the asset set.
inline constexpr const char* kAppScheme = "quarn";
inline constexpr const char* kAppHost = "app";

std::string content_security_policy();

// Builds the whole context; pure data, no I/O.
AppContext build_app_context(const AssetSet& assets);

}  // namespace quarn::framework
