#include "app/display_check.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "base/utf8.h"
#include "platform/unique_fd.h"

namespace quarn::app {

namespace {

constexpr int kTcpPatienceMs = 5000;

bool is_set(const EnvLookup& env, const char* name) {
  const char* value = env(name);
  return value != nullptr && *value != '\0';
}

// The value after `option` on the command line ("-platform xcb" or "--platform=xcb"), if given.
std::optional<std::string_view> option_value(int argc, const char* const* argv, std::string_view option) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    for (const std::string_view dashes : {"-", "--"}) {
      if (!arg.starts_with(dashes) || !arg.substr(dashes.size()).starts_with(option)) continue;
      const std::string_view rest = arg.substr(dashes.size() + option.size());
      if (rest.empty())
        return i + 1 < argc ? std::optional<std::string_view>(argv[i + 1]) : std::string_view();
      if (rest.front() == '=') return rest.substr(1);
    }
  }
  return std::nullopt;
}

platform::UniqueFd connect_unix(const std::string& address, bool abstract) {
  sockaddr_un sa{};
  sa.sun_family = AF_UNIX;
  const std::size_t offset = abstract ? 1 : 0;  // the abstract namespace starts with a NUL
  if (address.size() + offset >= sizeof sa.sun_path) return {};
  std::memcpy(sa.sun_path + offset, address.data(), address.size());
  const auto length =
      static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + address.size() + (abstract ? 0 : 1));
  platform::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return {};
  int rc = 0;
  do {
    rc = ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&sa), length);
  } while (rc != 0 && errno == EINTR);
  return rc == 0 ? std::move(fd) : platform::UniqueFd();
}

platform::UniqueFd connect_tcp(const std::string& host, int port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return {};
  platform::UniqueFd connected;
  for (const addrinfo* a = found; a && !connected; a = a->ai_next) {
    platform::UniqueFd fd(::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd) continue;
    if (::connect(fd.get(), a->ai_addr, a->ai_addrlen) == 0) {
      connected = std::move(fd);
      break;
    }
    if (errno != EINPROGRESS) continue;
    pollfd p{fd.get(), POLLOUT, 0};
    int ready = 0;
    do {
      ready = ::poll(&p, 1, kTcpPatienceMs);
    } while (ready < 0 && errno == EINTR);
    int error = 0;
    socklen_t size = sizeof error;
    if (ready == 1 && ::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0)
      connected = std::move(fd);
  }
  ::freeaddrinfo(found);
  return connected;
}

// A display name as the X library (xcb, under Xlib too) reads it: "[protocol/][host]:N[.S]", the
// protocol being all before the last '/' (so a name that starts with '/' has an empty one), the
// numbers read as strtoul reads them.
struct XDisplayName {
  std::optional<std::string_view> protocol;
  std::string_view host;
  unsigned long number = 0;  // as written
};

// The display's TCP port, 6000 + its number; nothing for a number whose port does not fit (the X
// library would wrap it round to another display's port).
std::optional<std::uint16_t> x_tcp_port(unsigned long number) {
  constexpr unsigned long kFirstPort = 6000;
  if (number > 65535 - kFirstPort) return std::nullopt;
  return static_cast<std::uint16_t>(kFirstPort + number);
}

// The number strtoul reads at the start of `text` and how many bytes it took; nothing when it
// takes none.
std::optional<std::pair<unsigned long, std::size_t>> read_number(std::string_view text) {
  const std::string copy(text);
  char* end = nullptr;
  const unsigned long value = std::strtoul(copy.c_str(), &end, 10);
  if (end == copy.c_str()) return std::nullopt;
  return std::pair{value, static_cast<std::size_t>(end - copy.c_str())};
}

std::optional<XDisplayName> parse_x_display(std::string_view name) {
  XDisplayName parsed;
  if (const std::size_t slash = name.rfind('/'); slash != std::string_view::npos) {
    parsed.protocol = name.substr(0, slash);
    name = name.substr(slash + 1);
  }
  const std::size_t colon = name.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  parsed.host = name.substr(0, colon);
  const std::string_view numbers = name.substr(colon + 1);
  const auto display = read_number(numbers);
  if (!display) return std::nullopt;
  const std::string_view rest = numbers.substr(display->second);
  if (!rest.empty()) {
    if (rest.front() != '.') return std::nullopt;
    const auto screen = read_number(rest.substr(1));
    if (!screen || screen->second != rest.size() - 1) return std::nullopt;
  }
  parsed.number = display->first;
  return parsed;
}

}  // namespace

platform::UniqueFd open_x_socket(std::string_view name, const std::filesystem::path& socket_folder) {
  const auto parsed = parse_x_display(name);
  if (!parsed) return {};
  // The socket's name carries the number as the X library keeps it, in an int.
  const std::string number = std::to_string(static_cast<int>(parsed->number));
  const auto on_socket = [&] {
    const std::string socket = (socket_folder / ("X" + number)).string();
    platform::UniqueFd fd = connect_unix(socket, true);
    return fd ? std::move(fd) : connect_unix(socket, false);
  };
  const auto on_port = [&](std::string_view host) {
    std::string address(host);
    if (address.size() > 2 && address.front() == '[' && address.back() == ']')
      address = address.substr(1, address.size() - 2);
    const std::optional<std::uint16_t> port = x_tcp_port(parsed->number);
    return port ? connect_tcp(address, *port) : platform::UniqueFd();
  };
  const bool local = parsed->host.empty() || parsed->host == "unix";
  if (!parsed->protocol) {
    if (!local) return on_port(parsed->host);
    // ":N" is also tried on this machine's TCP port; "unix:N" only on the socket.
    platform::UniqueFd fd = on_socket();
    return fd || !parsed->host.empty() ? std::move(fd) : on_port("localhost");
  }
  if (*parsed->protocol == "unix") return on_socket();
  // Any other protocol (a socket path's folder too: "/tmp/sock:0" reads as the protocol
  // "/tmp") is refused by the X library, and so are the TCP ones without a host.
  const bool tcp = *parsed->protocol == "tcp" || *parsed->protocol == "inet" || *parsed->protocol == "inet6";
  return tcp && !local ? on_port(parsed->host) : platform::UniqueFd();
}

bool x_display_reachable(std::string_view name, const std::filesystem::path& socket_folder) {
  return static_cast<bool>(open_x_socket(name, socket_folder));
}

std::optional<std::string> missing_display_message(int argc, const char* const* argv, const EnvLookup& env) {
  if (is_set(env, "QT_QPA_PLATFORM") || is_set(env, "DISPLAY") || is_set(env, "WAYLAND_DISPLAY"))
    return std::nullopt;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "-platform" || arg == "--platform") return std::nullopt;
  }
  return "Error al iniciar Quarn Launcher: no hay ninguna pantalla a la que conectarse (DISPLAY y "
         "WAYLAND_DISPLAY están vacías). Ábrelo desde una sesión gráfica o, en un equipo sin pantalla, "
         "con xvfb-run delante de la orden (por ejemplo: xvfb-run -a scripts/run).";
}

bool x_display_name_valid(std::string_view name) {
  return parse_x_display(name).has_value();
}

bool wayland_display_reachable(std::string_view name, const EnvLookup& env) {
  std::filesystem::path socket(name);
  if (socket.is_relative()) {
    if (!is_set(env, "XDG_RUNTIME_DIR")) return false;  // clients find a relative name only there
    socket = std::filesystem::path(env("XDG_RUNTIME_DIR")) / socket;
  }
  return static_cast<bool>(connect_unix(socket.string(), false));
}

namespace {

constexpr std::string_view kHeadlessAdvice =
    "Comprueba que la sesión gráfica sigue abierta o, en un equipo sin pantalla, ábrelo con xvfb-run "
    "delante de la orden (por ejemplo: xvfb-run -a scripts/run).";

std::string malformed_x_message(std::string_view name, std::string_view source) {
  return "Error al iniciar Quarn Launcher: el nombre de pantalla «" + std::string(name) + "» (" +
         std::string(source) + ") no es válido: una pantalla X se escribe «:0», «:0.0» o «equipo:0». " +
         std::string(kHeadlessAdvice);
}

std::string unanswered_x_message(std::string_view name, std::string_view source, std::string_view why) {
  return "Error al iniciar Quarn Launcher: no se puede conectar con la pantalla «" + std::string(name) +
         "» (" + std::string(source) + "): " + std::string(why) + " " + std::string(kHeadlessAdvice);
}

// The authorisation file the X library read, as it finds it: XAUTHORITY when set, even empty,
// else .Xauthority in HOME.
std::string authorisation_file_said(const EnvLookup& env) {
  if (const char* file = env("XAUTHORITY")) {
    if (*file == '\0') return " (XAUTHORITY está vacía, así que no se leyó ninguno)";
    return " (se leyó «" + utf8_lossy(file) + "»)";
  }
  const char* home = env("HOME");
  if (home == nullptr) return {};
  const std::string_view folder = home;
  return " (se leyó «" + utf8_lossy(folder == "/" ? "/.Xauthority" : std::string(folder) + "/.Xauthority") +
         "», pues XAUTHORITY no está definida)";
}

std::string refused_x_message(std::string_view name, std::string_view source, std::string_view reason,
                              const EnvLookup& env) {
  return "Error al iniciar Quarn Launcher: el servidor X de la pantalla «" + std::string(name) + "» (" +
         std::string(source) + ") rechazó la conexión: «" + std::string(reason) +
         "». Comprueba que XAUTHORITY nombra el archivo de autorización de esa pantalla" +
         authorisation_file_said(env) + " o que su servidor admite a este usuario (xhost).";
}

std::string wayland_display_message(std::string_view name) {
  return "Error al iniciar Quarn Launcher: no se puede conectar con la pantalla Wayland «" +
         std::string(name) + "» (WAYLAND_DISPLAY): no hay ningún compositor que responda allí. " +
         std::string(kHeadlessAdvice);
}

}  // namespace

DisplayVerdict check_display_server(int argc, const char* const* argv, const EnvLookup& env,
                                    const XConnector& connect_x) {
  // Qt goes to X by default and always with the xcb platform; with a Wayland display named and no
  // platform chosen it tries that display first and X after it.
  std::string_view platform = is_set(env, "QT_QPA_PLATFORM") ? env("QT_QPA_PLATFORM") : "";
  if (auto chosen = option_value(argc, argv, "platform")) platform = *chosen;
  const bool xcb = platform == "xcb" || platform.starts_with("xcb:");
  const bool wayland = platform.starts_with("wayland");
  if (!platform.empty() && !xcb && !wayland) return {};

  std::string_view x_name = is_set(env, "DISPLAY") ? env("DISPLAY") : "";
  std::string_view source = "DISPLAY";
  if (auto given = option_value(argc, argv, "display"); given && !given->empty()) {
    x_name = *given;
    source = "-display";
  }
  const std::string_view wayland_name = is_set(env, "WAYLAND_DISPLAY") ? env("WAYLAND_DISPLAY") : "";

  // no X display named: said before Qt starts, or Qt's choice
  const auto on_x = [&]() -> DisplayVerdict {
    if (x_name.empty()) return {};
    if (!x_display_name_valid(x_name)) return {malformed_x_message(x_name, source), {}};
    XAnswer answer = connect_x(x_name);
    switch (answer.kind) {
      case XAnswer::Kind::Connected:
        return {std::nullopt, std::move(answer.connection)};
      case XAnswer::Kind::Refused:
        return {refused_x_message(x_name, source, answer.reason, env), {}};
      case XAnswer::Kind::Dropped:
        return {unanswered_x_message(x_name, source, "su servidor X cerró cada conexión sin responder."), {}};
      case XAnswer::Kind::Silent:
        break;
    }
    return {unanswered_x_message(x_name, source, "no hay ningún servidor X que responda allí."), {}};
  };
  const auto wayland_refusal = [&]() -> std::optional<std::string> {
    if (wayland_name.empty() || wayland_display_reachable(wayland_name, env)) return std::nullopt;
    return wayland_display_message(wayland_name);
  };
  if (xcb) return on_x();
  if (wayland) return {wayland_refusal(), {}};
  // Either display will do.
  DisplayVerdict x = on_x();
  if (!x.refusal && !x_name.empty()) return x;
  auto on_wayland = wayland_refusal();
  if (!on_wayland && !wayland_name.empty()) return {};
  return {x.refusal ? std::move(x.refusal) : std::move(on_wayland), {}};
}

}  // namespace quarn::app
