#pragma once
// Whether the window has a display to go to, told before Qt starts: Qt would end with its own
// English advice to reinstall the application instead.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/x_client.h"
#include "platform/unique_fd.h"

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
// ("localhost:10.0", "[::1]:3", "tcp/host:0") its TCP port 6000 + N must, within a few seconds;
// a number whose port would be beyond 65535 has none, and is no display there (the library would
// wrap it round to another's). Any other protocol is refused by the library, and so is a socket path
// ("/tmp/x/sock:0" reads as the protocol "/tmp/x"), as are the TCP protocols without a host.
//   x_display_reachable(":99")  → false when no X server runs as display 99
bool x_display_reachable(std::string_view name, const std::filesystem::path& socket_folder = kXSocketFolder);

// The same, holding the plain connection made there (none when no server takes one).
platform::UniqueFd open_x_socket(std::string_view name,
                                 const std::filesystem::path& socket_folder = kXSocketFolder);

// Whether the X library can read `name` as "[protocol/][host]:N[.S]" at all.
//   x_display_name_valid("bogus") → false, x_display_name_valid(":0x") → false,
//   x_display_name_valid("/tmp/.X11-unix/X0") → false (no display number)
bool x_display_name_valid(std::string_view name);

// Whether a Wayland compositor listens on `name` (a path, or a name in XDG_RUNTIME_DIR).
bool wayland_display_reachable(std::string_view name, const EnvLookup& env);

// Connects to an X server by a display name, as Qt would: connect_x_display, or a stand-in.
using XConnector = std::function<XAnswer(std::string_view name)>;

// What the check before Qt starts found: the message for the user when the window has nowhere to
// go, else the connection to the X server the window goes to, which keeps a lone server from
// starting afresh until Qt has connected (none when Qt goes elsewhere).
struct DisplayVerdict {
  std::optional<std::string> refusal;
  XConnection x_server;
};

// Whether the window has a display to go to, told before Qt gives up with its own English advice.
// The X display (DISPLAY, or `-display NAME` on the command line) is refused when its name is
// malformed ("… el nombre de pantalla «bogus» (DISPLAY) no es válido …"), when no X server
// listens there ("Error al iniciar Quarn Launcher: no se puede conectar con la pantalla «:99»
// (DISPLAY): no hay ningún servidor X que responda allí. …"), when its server turns this user
// away ("… el servidor X de la pantalla «:5» (DISPLAY) rechazó la conexión: «<its words>».
// Comprueba que XAUTHORITY …") and when it drops every connection without a word; the Wayland
// display (WAYLAND_DISPLAY) when no compositor listens on its socket. With the xcb platform chosen
// only X counts, with a wayland one only Wayland, with none either will do; another platform is
// never refused.
DisplayVerdict check_display_server(
    int argc, const char* const* argv, const EnvLookup& env,
    const XConnector& connect_x = [](std::string_view name) { return connect_x_display(name); });

}  // namespace quarn::app
