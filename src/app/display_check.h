#pragma once
#include <functional>
#include <optional>
#include <string>

namespace quarn::app {

// Reads one environment variable: null when it is not set.
using EnvLookup = std::function<const char*(const char*)>;

// The window needs a display server unless another Qt platform is chosen (QT_QPA_PLATFORM or
// `-platform` on the command line). Answers the message for the user when neither DISPLAY nor
// WAYLAND_DISPLAY names one, before Qt is started and gives up with its own words.
std::optional<std::string> missing_display_message(int argc, const char* const* argv, const EnvLookup& env);

}  // namespace quarn::app
