#include "framework/window_placement.h"

#include <algorithm>

#include "framework/app_context.h"

namespace quarn::framework {

namespace {

// The offset that centres `size` in `span` starting at `origin`, or the origin when it does
// not fit.
int centred(int origin, int span, int size) {
  return origin + std::max(0, (span - size) / 2);
}

}  // namespace

ScreenRect initial_window_rect(const WindowConfig& config, const ScreenRect& available) {
  ScreenRect rect;
  rect.width = std::max(config.min_width, std::min(config.width, available.width));
  rect.height = std::max(config.min_height, std::min(config.height, available.height));
  rect.x = centred(available.x, available.width, rect.width);
  rect.y = centred(available.y, available.height, rect.height);
  return rect;
}

}  // namespace quarn::framework
