#include "app/display_check.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <cstring>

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

bool connects_unix(const std::string& address, bool abstract) {
  sockaddr_un sa{};
  sa.sun_family = AF_UNIX;
  const std::size_t offset = abstract ? 1 : 0;  // the abstract namespace starts with a NUL
  if (address.size() + offset >= sizeof sa.sun_path) return false;
  std::memcpy(sa.sun_path + offset, address.data(), address.size());
  const auto length =
      static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + address.size() + (abstract ? 0 : 1));
  const platform::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return false;
  int rc = 0;
  do {
    rc = ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&sa), length);
  } while (rc != 0 && errno == EINTR);
  return rc == 0;
}

bool connects_tcp(const std::string& host, int port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return false;
  bool connected = false;
  for (const addrinfo* a = found; a && !connected; a = a->ai_next) {
    const platform::UniqueFd fd(::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd) continue;
    if (::connect(fd.get(), a->ai_addr, a->ai_addrlen) == 0) {
      connected = true;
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
    connected = ready == 1 && ::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
  }
  ::freeaddrinfo(found);
  return connected;
}

bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

bool x_display_reachable(std::string_view name, const std::filesystem::path& socket_folder) {
  if (name.starts_with('/')) return true;  // a socket path of its own
  const std::size_t colon = name.rfind(':');
  if (colon == std::string_view::npos) return true;
  std::string_view host = name.substr(0, colon);
  std::string_view number = name.substr(colon + 1);
  number = number.substr(0, number.find('.'));  // the screen does not matter
  if (!all_digits(number) || number.size() > 5) return true;
  std::string_view protocol;
  if (const std::size_t slash = host.find('/'); slash != std::string_view::npos) {
    protocol = host.substr(0, slash);
    host = host.substr(slash + 1);
  }
  const int display = std::stoi(std::string(number));
  if (protocol.empty() || protocol == "unix") {
    if (host.empty() || host == "unix" || protocol == "unix") {
      const std::string socket = (socket_folder / ("X" + std::string(number))).string();
      return connects_unix(socket, true) || connects_unix(socket, false);
    }
  } else if (protocol != "tcp" && protocol != "inet" && protocol != "inet6") {
    return true;
  }
  std::string address(host);
  if (address.size() > 2 && address.front() == '[' && address.back() == ']')
    address = address.substr(1, address.size() - 2);
  return connects_tcp(address, 6000 + display);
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
  if (name.starts_with('/')) return true;  // a socket path of its own
  const std::size_t colon = name.rfind(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view number = name.substr(colon + 1);
  const std::size_t dot = number.find('.');
  if (!all_digits(number.substr(0, dot))) return false;
  return dot == std::string_view::npos || all_digits(number.substr(dot + 1));
}

bool wayland_display_reachable(std::string_view name, const EnvLookup& env) {
  std::filesystem::path socket(name);
  if (socket.is_relative()) {
    if (!is_set(env, "XDG_RUNTIME_DIR")) return false;  // clients find a relative name only there
    socket = std::filesystem::path(env("XDG_RUNTIME_DIR")) / socket;
  }
  return connects_unix(socket.string(), false);
}

namespace {

constexpr std::string_view kHeadlessAdvice =
    "Comprueba que la sesión gráfica sigue abierta o, en un equipo sin pantalla, ábrelo con xvfb-run "
    "delante de la orden (por ejemplo: xvfb-run -a scripts/run).";

std::string x_display_message(std::string_view name, std::string_view source, bool valid) {
  std::string said = "Error al iniciar Quarn Launcher: ";
  if (valid) {
    said += "no se puede conectar con la pantalla «" + std::string(name) + "» (" + std::string(source) +
            "): no hay ningún servidor X que responda allí. ";
  } else {
    said += "el nombre de pantalla «" + std::string(name) + "» (" + std::string(source) +
            ") no es válido: una pantalla X se escribe «:0», «:0.0» o «equipo:0». ";
  }
  return said + std::string(kHeadlessAdvice);
}

std::string wayland_display_message(std::string_view name) {
  return "Error al iniciar Quarn Launcher: no se puede conectar con la pantalla Wayland «" +
         std::string(name) + "» (WAYLAND_DISPLAY): no hay ningún compositor que responda allí. " +
         std::string(kHeadlessAdvice);
}

}  // namespace

std::optional<std::string> unreachable_display_message(int argc, const char* const* argv,
                                                       const EnvLookup& env,
                                                       const std::filesystem::path& socket_folder) {
  // Qt goes to X by default and always with the xcb platform; with a Wayland display named and no
  // platform chosen it tries that display first and X after it.
  std::string_view platform = is_set(env, "QT_QPA_PLATFORM") ? env("QT_QPA_PLATFORM") : "";
  if (auto chosen = option_value(argc, argv, "platform")) platform = *chosen;
  const bool xcb = platform == "xcb" || platform.starts_with("xcb:");
  const bool wayland = platform.starts_with("wayland");
  if (!platform.empty() && !xcb && !wayland) return std::nullopt;

  std::string_view x_name = is_set(env, "DISPLAY") ? env("DISPLAY") : "";
  std::string_view source = "DISPLAY";
  if (auto given = option_value(argc, argv, "display"); given && !given->empty()) {
    x_name = *given;
    source = "-display";
  }
  const std::string_view wayland_name = is_set(env, "WAYLAND_DISPLAY") ? env("WAYLAND_DISPLAY") : "";

  const auto x_refusal = [&]() -> std::optional<std::string> {
    if (x_name.empty()) return std::nullopt;  // no X display named: said before Qt starts, or Qt's choice
    if (!x_display_name_valid(x_name)) return x_display_message(x_name, source, false);
    if (x_display_reachable(x_name, socket_folder)) return std::nullopt;
    return x_display_message(x_name, source, true);
  };
  const auto wayland_refusal = [&]() -> std::optional<std::string> {
    if (wayland_name.empty() || wayland_display_reachable(wayland_name, env)) return std::nullopt;
    return wayland_display_message(wayland_name);
  };
  if (xcb) return x_refusal();
  if (wayland) return wayland_refusal();
  // Either display will do.
  auto on_x = x_refusal();
  if (!on_x && !x_name.empty()) return std::nullopt;
  auto on_wayland = wayland_refusal();
  if (!on_wayland && !wayland_name.empty()) return std::nullopt;
  return on_x ? std::move(on_x) : std::move(on_wayland);
}

}  // namespace quarn::app
