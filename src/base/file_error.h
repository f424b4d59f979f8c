#pragma once
// File-system failures told in the user's language: the system's own descriptions are English,
// and an error text the page shows is one Spanish sentence.
#include <string>
#include <system_error>

namespace quarn {

// A short Spanish description of a file-system error ("permiso denegado", "no queda espacio en el
// disco" …), or "error del sistema de archivos (código N)" for one without its own words.
std::string file_error_text(const std::error_code& error);

// Whether `error` says the disk has no room left (no free block or inode, or the quota is used up).
bool is_disk_full(const std::error_code& error);

}  // namespace quarn
