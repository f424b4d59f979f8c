#include "app/display_check.h"

#include <string_view>

namespace quarn::app {

std::optional<std::string> missing_display_message(int argc, const char* const* argv, const EnvLookup& env) {
  const auto is_set = [&](const char* name) {
    const char* value = env(name);
    return value != nullptr && *value != '\0';
  };
  if (is_set("QT_QPA_PLATFORM") || is_set("DISPLAY") || is_set("WAYLAND_DISPLAY")) return std::nullopt;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "-platform" || arg == "--platform") return std::nullopt;
  }
  return "Error al iniciar Quarn Launcher: no hay ninguna pantalla a la que conectarse (DISPLAY y "
         "WAYLAND_DISPLAY están vacías). Ábrelo desde una sesión gráfica o, en un equipo sin pantalla, "
         "con xvfb-run delante de la orden (por ejemplo: xvfb-run -a scripts/run).";
}

}  // namespace quarn::app
