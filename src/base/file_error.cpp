/*
 * Turns error codes and caught exceptions into short Spanish texts. The overloads and
 * thrown_error_text all end in one switch over errno values, so a new wording added there reaches
 * each of them. What has no text there gets a numbered fallback, and exceptions that carry no
 * usable system code are logged and answered with a general text.
 */
#include "base/file_error.h"

#include <cerrno>
#include <new>

#include "base/log.h"

namespace quarn {

std::string file_error_text(const std::error_code& error) {
  // The numbers are errno values only in these two categories; another category may use the same
  // number for something unrelated, so its codes go to the numbered fallback.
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
      case EFBIG:
      case EOVERFLOW:
        return "el archivo es demasiado grande";
      case EMLINK:
        return "hay demasiados enlaces o subcarpetas";
      case EINVAL:
        return "operación no válida para este archivo";
      // On Linux ENOTSUP and EOPNOTSUPP share one number, as do EAGAIN and EWOULDBLOCK below, so a
      // separate label for the twin would be a duplicate case and not compile.
      case ENOTSUP:
        return "el sistema de archivos no admite esta operación";
      case ENOLCK:
        return "el sistema de archivos no admite bloqueos";
      case ENXIO:
      case ENODEV:
        return "el dispositivo no está disponible";
      case ESTALE:
        return "el archivo ya no está disponible en el disco de red";
      case EINTR:
        return "la operación se interrumpió";
      case ENOMEM:
        return "memoria insuficiente";
      case EAGAIN:
        return "el sistema no tiene recursos libres en este momento";
      case ENOEXEC:
        return "no es un programa ejecutable";
      case E2BIG:
        return "la lista de argumentos es demasiado larga";
      case ECHILD:
      case ESRCH:
        return "el proceso ya no existe";
      case EPIPE:
        return "el otro extremo se cerró";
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

std::string file_error_text(int error_number) {
  return file_error_text(std::error_code(error_number, std::generic_category()));
}

std::string thrown_error_text(const std::exception& fault) {
  // No system_error is involved when memory runs out, so this type needs its own test.
  if (dynamic_cast<const std::bad_alloc*>(&fault)) return "memoria insuficiente";
  if (const auto* system = dynamic_cast<const std::system_error*>(&fault)) {
    const std::error_category& category = system->code().category();
    // A stream failure, for instance, is a system_error of the iostream category. Passed on, it
    // would come back as a bare number; here it falls through to the log, which keeps its own
    // words.
    if (category == std::generic_category() || category == std::system_category())
      return file_error_text(system->code());
  }
  log_ignored_error("fallo interno", fault.what());
  return "fallo interno inesperado";
}

}  // namespace quarn
