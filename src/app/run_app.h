#pragma once
#include <chrono>

#include "framework/network_overrides.h"

namespace quarn::app {

// What only the test launcher sets: the network seam, and a pause of the main thread before each
// window command (a busy machine).
struct TestSeams {
  framework::NetworkOverrides network;
  std::chrono::milliseconds window_command_pause{0};
};

// Assembles the application and hands the main thread to the window event loop; ends the
// process with the loop's exit code. Only the test launcher passes test seams.
[[noreturn]] void run_app(int argc, char** argv, TestSeams seams = {});

}  // namespace quarn::app
