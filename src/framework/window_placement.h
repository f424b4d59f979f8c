#pragma once

namespace quarn::framework {

struct WindowConfig;

// A rectangle in screen pixels: its top-left corner and its size.
struct ScreenRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const ScreenRect&) const = default;
};

// The main window's first size and centred place in the screen's available area (the screen
// without its panels): the configured size, made smaller where the area is smaller but never
// below the window's minimum size. A window larger than the area starts at the area's
// top-left corner, so its title bar stays reachable.
ScreenRect initial_window_rect(const WindowConfig& config, const ScreenRect& available);

}  // namespace quarn::framework
