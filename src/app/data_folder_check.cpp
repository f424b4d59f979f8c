#include "app/data_folder_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/file_error.h"
#include "base/utf8.h"

namespace quarn::app {

namespace {

constexpr const char* kChooseAnother =
    " Elige otra carpeta con XDG_DATA_HOME (por ejemplo: XDG_DATA_HOME=\"$HOME/datos\" scripts/run).";

std::string quoted(const std::filesystem::path& path) {
  return "«" + utf8_lossy(path.native()) + "»";
}

}  // namespace

std::optional<std::string> unusable_data_folder_message(const std::filesystem::path& data_dir) {
  if (is_valid_utf8(data_dir.native())) return std::nullopt;
  return "Error al iniciar Quarn Launcher: la ruta de la carpeta de datos " + quoted(data_dir) +
         " no es texto UTF-8 válido, y ni la ventana ni Java podrían usarla tal cual." + kChooseAnother;
}

std::optional<std::string> unwritable_data_folder_message(const std::filesystem::path& data_dir) {
  const std::string start = "Error al iniciar Quarn Launcher: ";
  const auto unwritable = [&](const std::filesystem::path& where, int error) {
    const std::string cause = file_error_text(error);
    return start + "no se puede escribir en la carpeta de datos " + quoted(data_dir) +
           (where == data_dir ? ": " + cause + "." : " (" + quoted(where) + ": " + cause + ").") +
           kChooseAnother;
  };
  // The folder itself, or the nearest folder above it that exists, where it would be made.
  std::filesystem::path existing = data_dir;
  struct stat status {};
  while (::stat(existing.c_str(), &status) != 0) {
    const int error = errno;
    const std::filesystem::path above = existing.parent_path();
    if ((error != ENOENT && error != ENOTDIR) || above.empty() || above == existing)
      return unwritable(existing, error);
    existing = above;
  }
  if (!S_ISDIR(status.st_mode))
    return start + "no se puede usar la carpeta de datos " + quoted(data_dir) + ": " + quoted(existing) +
           " es un archivo, no una carpeta." + kChooseAnother;
  if (::faccessat(AT_FDCWD, existing.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
    return unwritable(existing, errno);
  return std::nullopt;
}

}  // namespace quarn::app
