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

// Whether the X library would reach a server where the display name `name` points, by its own
// rules: the protocol is all before the last '/'; with none or "unix" and the host empty or
// "unix" (":0", ":1.0", "unix:2", "unix/:3") the local socket must take a connection (":N" is
// also tried on TCP port 6000 + N of this machine); with none, "tcp", "inet" or "inet6" and a host
// ("localhost:10.0", "[::1]:3", "tcp/host:0") its TCP port 6000 + N must, within a few seconds.
// Any other protocol is refused by the library, and so is a socket path ("/tmp/x/sock:0" reads
// as the protocol "/tmp/x"), as are the TCP protocols without a host.
//   x_display_reachable(":99")  → false when no X server runs as display 99
bool x_display_reachable(std::string_view name, const std::filesystem::path& socket_folder = kXSocketFolder);

// Whether the X library can read `name` as "[protocol/][host]:N[.S]" at all.
//   x_display_name_valid("bogus") → false, x_display_name_valid(":0x") → false,
//   x_display_name_valid("/tmp/.X11-unix/X0") → false (no display number)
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
