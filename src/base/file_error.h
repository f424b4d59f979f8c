#pragma once
// System failures told in the user's language: the system's own descriptions (strerror, an
// error_code's message, an exception's what()) are English, and an error text the page shows is
// one Spanish sentence.
#include <exception>
#include <string>
#include <system_error>

namespace quarn {

// A short Spanish description of a file-system error ("permiso denegado", "no queda espacio en el
// disco" …), or "error del sistema de archivos (código N)" for one without its own words. Errors
// of starting a program (ENOEXEC, E2BIG …) have their words here too.
std::string file_error_text(const std::error_code& error);
// The same for an errno value.
std::string file_error_text(int error_number);

// A fault caught on the way to an answer, in Spanish: a system error by file_error_text, running
// out of memory as such, anything else as an unexpected internal fault. The fault's own words
// (English, a library's) go to standard error, so that they are not lost.
std::string thrown_error_text(const std::exception& fault);

// Whether `error` says the disk has no room left (no free block or inode, or the quota is used up).
bool is_disk_full(const std::error_code& error);

}  // namespace quarn
