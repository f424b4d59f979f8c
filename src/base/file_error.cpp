#include "base/file_error.h"

#include <cerrno>

namespace quarn {

std::string file_error_text(const std::error_code& error) {
  if (error.category() == std::generic_category() || error.category() == std::system_category()) {
    switch (error.value()) {
      case ENOENT:
        return "el archivo o la carpeta no existe";
      case EACCES:
      case EPERM:
        return "permiso denegado";
      case ENOSPC:
      case EDQUOT:
        return "no queda espacio en el disco";
      case EROFS:
        return "el disco es de solo lectura";
      case EBUSY:
      case ETXTBSY:
        return "el archivo o la carpeta está en uso";
      case ENOTEMPTY:
        return "la carpeta no está vacía";
      case EEXIST:
        return "ya hay algo con ese nombre";
      case ENOTDIR:
        return "una parte de la ruta no es una carpeta";
      case EISDIR:
        return "es una carpeta";
      case ELOOP:
        return "hay un enlace en la ruta";
      case EXDEV:
        return "está en otro disco";
      case ENAMETOOLONG:
        return "la ruta es demasiado larga";
      case EMFILE:
      case ENFILE:
        return "hay demasiados archivos abiertos";
      case EIO:
        return "error de lectura o escritura del disco";
      default:
        break;
    }
  }
  return "error del sistema de archivos (código " + std::to_string(error.value()) + ")";
}

bool is_disk_full(const std::error_code& error) {
  return (error.category() == std::generic_category() || error.category() == std::system_category()) &&
         (error.value() == ENOSPC || error.value() == EDQUOT);
}

}  // namespace quarn
