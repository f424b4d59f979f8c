#pragma once

namespace quarn::lib {

// Assembles the application and hands the main thread to the window event loop; ends the
// process with the loop's exit code.
[[noreturn]] void run_app(int argc, char** argv);

}  // namespace quarn::lib
