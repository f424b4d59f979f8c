/*
 * Pins down the Spanish sentences told for system errors and for caught exceptions. One table
 * pairs errno values with their words and each row is tried three ways: as a bare number, and as
 * an error_code of the generic and of the system category. The second test passes exceptions by
 * their base class and expects those same sentences for a lack of memory and for system errors,
 * and one fixed internal-failure sentence for the others.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <future>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "base/file_error.h"

namespace file_error_test {

using namespace quarn;

// The errors the answers meet most, each in its own words, by errno value and by either category
// of error_code alike; none ends in the catch-all.
TEST(FileErrorText, CommonErrorsHaveTheirOwnWords) {
  // Several numbers may share a sentence, as EACCES and EPERM do, so the words alone do not tell
  // which errno it was; the number is streamed into each failure message for that reason.
  const struct {
    int error;
    const char* words;
  } cases[] = {
      {ENOENT, "el archivo o la carpeta no existe"},
      {EACCES, "permiso denegado"},
      {EPERM, "permiso denegado"},
      {ENOSPC, "no queda espacio en el disco"},
      {EDQUOT, "no queda espacio en el disco"},
      {EROFS, "el disco es de solo lectura"},
      {EBUSY, "el archivo o la carpeta está en uso"},
      {ETXTBSY, "el archivo o la carpeta está en uso"},
      {ENOTEMPTY, "la carpeta no está vacía"},
      {EEXIST, "ya hay algo con ese nombre"},
      {ENOTDIR, "una parte de la ruta no es una carpeta"},
      {EISDIR, "es una carpeta"},
      {ELOOP, "hay un enlace en la ruta"},
      {EXDEV, "está en otro disco"},
      {ENAMETOOLONG, "la ruta es demasiado larga"},
      {EMFILE, "hay demasiados archivos abiertos"},
      {ENFILE, "hay demasiados archivos abiertos"},
      {EIO, "error de lectura o escritura del disco"},
      {EFBIG, "el archivo es demasiado grande"},
      {EOVERFLOW, "el archivo es demasiado grande"},
      {EMLINK, "hay demasiados enlaces o subcarpetas"},
      {EINVAL, "operación no válida para este archivo"},
      {ENOTSUP, "el sistema de archivos no admite esta operación"},
      {ENOLCK, "el sistema de archivos no admite bloqueos"},
      {ENXIO, "el dispositivo no está disponible"},
      {ENODEV, "el dispositivo no está disponible"},
      {ESTALE, "el archivo ya no está disponible en el disco de red"},
      {EINTR, "la operación se interrumpió"},
      {ENOMEM, "memoria insuficiente"},
      {EAGAIN, "el sistema no tiene recursos libres en este momento"},
      {ENOEXEC, "no es un programa ejecutable"},
      {E2BIG, "la lista de argumentos es demasiado larga"},
      {ECHILD, "el proceso ya no existe"},
      {ESRCH, "el proceso ya no existe"},
      {EPIPE, "el otro extremo se cerró"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(file_error_text(c.error), c.words) << c.error;
    EXPECT_EQ(file_error_text(std::error_code(c.error, std::generic_category())), c.words) << c.error;
    EXPECT_EQ(file_error_text(std::error_code(c.error, std::system_category())), c.words) << c.error;
  }
  // Anything else still gets a Spanish sentence, with the number to look up.
  EXPECT_EQ(file_error_text(EHOSTDOWN),
            "error del sistema de archivos (código " + std::to_string(EHOSTDOWN) + ")");
  // The category counts, not just the number: this value belongs to the future category, so it
  // must not be looked up as an errno even where the two numbers coincide.
  EXPECT_EQ(file_error_text(std::make_error_code(std::future_errc::no_state)),
            "error del sistema de archivos (código " + std::to_string(int(std::future_errc::no_state)) + ")");
}

TEST(ThrownErrorText, AFaultCaughtOnTheWayToAnAnswerIsToldInSpanish) {
  // Going through the base reference hides the static type, as in a catch of std::exception, so
  // the function has to find the real type at run time.
  const auto text = [](const std::exception& e) { return thrown_error_text(e); };
  EXPECT_EQ(text(std::bad_alloc()), "memoria insuficiente");
  EXPECT_EQ(text(std::filesystem::filesystem_error("cannot create directories", "/x",
                                                   std::make_error_code(std::errc::read_only_file_system))),
            "el disco es de solo lectura");
  EXPECT_EQ(text(std::system_error(ENOSPC, std::system_category(), "write")), "no queda espacio en el disco");
  // A library's own words (English) are not the user's: they go to the log only.
  EXPECT_EQ(text(std::out_of_range("vector::_M_range_check: __n (which is 3) >= this->size()")),
            "fallo interno inesperado");
  // A future_error carries a code but derives from logic_error, not system_error, so it gets the
  // internal-failure sentence and not the one with a number that a bare future code gets above.
  EXPECT_EQ(text(std::future_error(std::future_errc::broken_promise)), "fallo interno inesperado");
}

}  // namespace file_error_test
