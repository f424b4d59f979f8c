#pragma once
// Whether the window has a display to go to, told before Qt starts: Qt would end with its own
// English advice to reinstall the application instead.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quarn::app {

// Reads one environment variable: null when it is not set.
using EnvLookup = std::function<const char*(const char*)>;

// The window needs a display server unless another Qt platform is chosen (QT_QPA_PLATFORM or
// `-platform` on the command line). Answers the message for the user when neither DISPLAY nor
// WAYLAND_DISPLAY names one, before Qt is started and gives up with its own words.
std::optional<std::string> missing_display_message(int argc, const char* const* argv, const EnvLookup& env);

// Where this machine's X servers listen: display N on the socket `<folder>/XN`, also under that
// name in the abstract namespace.
inline constexpr const char* kXSocketFolder = "/tmp/.X11-unix";

// Whether an X server listens where the display name `name` points (":0", ":1.0", "unix:2",
// "localhost:10.0", "[::1]:3", "tcp/host:0"): its local socket takes a connection, or its TCP port
// 6000 + N does within a few seconds. A name of another form ("/path/to/socket:0", a protocol
// of its own) is taken to be reachable: Qt then has its own say.
//   x_display_reachable(":99")  → false when no X server runs as display 99
bool x_display_reachable(std::string_view name, const std::filesystem::path& socket_folder = kXSocketFolder);

// When the window would go to an X display (DISPLAY, or `-display NAME` on the command line; no
// other platform chosen, no Wayland display named) where no X server listens, the message for
// the user: "Error al iniciar Quarn Launcher: no se puede conectar con la pantalla «:99»
// (DISPLAY): no hay ningún servidor X que responda allí. …". Nothing otherwise.
std::optional<std::string> unreachable_display_message(
    int argc, const char* const* argv, const EnvLookup& env,
    const std::filesystem::path& socket_folder = kXSocketFolder);

}  // namespace quarn::app
