#include "app/data_folder_check.h"

#include "base/utf8.h"

namespace quarn::app {

std::optional<std::string> unusable_data_folder_message(const std::filesystem::path& data_dir) {
  if (is_valid_utf8(data_dir.native())) return std::nullopt;
  return "Error al iniciar Quarn Launcher: la ruta de la carpeta de datos «" + utf8_lossy(data_dir.native()) +
         "» no es texto UTF-8 válido, y ni la ventana ni Java podrían usarla tal cual. Elige otra carpeta "
         "con "
         "XDG_DATA_HOME (por ejemplo: XDG_DATA_HOME=\"$HOME/datos\" scripts/run).";
}

}  // namespace quarn::app
