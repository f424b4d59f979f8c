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

// Whether `name` is a display name X understands: "[protocol/][host]:N[.S]" or a socket path.
//   x_display_name_valid("bogus") → false, x_display_name_valid(":0x") → false
bool x_display_name_valid(std::string_view name);

// Whether a Wayland compositor listens on `name` (a path, or a name in XDG_RUNTIME_DIR).
bool wayland_display_reachable(std::string_view name, const EnvLookup& env);

// When the window has nowhere to go, the message for the user, told before Qt gives up with its
// own English advice. The X display (DISPLAY, or `-display NAME` on the command line) is refused
// when its name is malformed ("… el nombre de pantalla «bogus» (DISPLAY) no es válido …") or no
// X server listens there ("Error al iniciar Quarn Launcher: no se puede conectar con la pantalla
// «:99» (DISPLAY): no hay ningún servidor X que responda allí. …"); the Wayland display
// (WAYLAND_DISPLAY) when no compositor listens on its socket. With the xcb platform chosen only
// X counts, with a wayland one only Wayland, with none either will do; another platform is
// never refused. Nothing when a display answers.
std::optional<std::string> unreachable_display_message(
    int argc, const char* const* argv, const EnvLookup& env,
    const std::filesystem::path& socket_folder = kXSocketFolder);

}  // namespace quarn::app
