#pragma once
#include "framework/network_overrides.h"

namespace quarn::app {

// Assembles the application and hands the main thread to the window event loop; ends the
// process with the loop's exit code. Only the test launcher passes network overrides.
[[noreturn]] void run_app(int argc, char** argv, framework::NetworkOverrides overrides = {});

}  // namespace quarn::app
