#pragma once
// Errors that the program passes over on purpose (a clean-up that failed, an event nobody could
// receive, a convenience copy) still leave a trace: one line on standard error each.
#include <string_view>

namespace quarn {

// Writes "Quarn Launcher: <what>: <error>" and a line break to standard error in one piece, so
// that lines of different threads never mix.
void log_ignored_error(std::string_view what, std::string_view error);

}  // namespace quarn
