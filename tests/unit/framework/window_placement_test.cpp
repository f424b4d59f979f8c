/*
 * Checks, as a table of available area and expected rectangle, that the first window is centred,
 * shrunk to fit, and never made smaller than its minimum.
 */
#include <gtest/gtest.h>

#include <vector>

#include "framework/app_context.h"
#include "framework/window_placement.h"

namespace window_placement_test {

using quarn::framework::initial_window_rect;
using quarn::framework::ScreenRect;
using quarn::framework::WindowConfig;

struct PlacementCase {
  const char* what;
  ScreenRect available;
  ScreenRect expected;
};

// The launcher's window is 1360 x 860 with a minimum of 1000 x 660.
TEST(InitialWindowRect, FitsTheAvailableAreaAndStaysReachable) {
  // Rectangles are x, y, width, height. The area's own offset is added to the centring: 64 + (1856
  // - 1360) / 2 = 312 across and (1080 - 860) / 2 = 110 down.
  const std::vector<PlacementCase> cases = {
      {"a large screen centres it at its size", {0, 0, 1920, 1040}, {280, 90, 1360, 860}},
      {"a panel on the left moves the centre", {64, 0, 1856, 1080}, {312, 110, 1360, 860}},
      {"a 1280-wide screen takes its width", {0, 0, 1280, 984}, {0, 62, 1280, 860}},
      {"a 1366 x 768 laptop with a top panel takes its height", {0, 32, 1366, 736}, {3, 32, 1360, 736}},
      {"smaller than the minimum opens at the minimum, top-left", {0, 24, 800, 576}, {0, 24, 1000, 660}},
      {"exactly the configured size", {0, 0, 1360, 860}, {0, 0, 1360, 860}},
  };
  // The defaults supply the size and minimum the expected values rest on.
  const WindowConfig config;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(initial_window_rect(config, c.available), c.expected);
  }
}

}  // namespace window_placement_test
