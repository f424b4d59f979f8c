#pragma once
// Relative paths taken from outside data (profiles, catalogues, archives), checked so that they
// stay below the directory they are joined to and never name a Windows device.
#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace quarn::security {

inline constexpr std::size_t kMaxRelativePathBytes = 360;

// The most bytes one name, of a file or of a folder, may have on the disk (NAME_MAX of Linux's
// file systems). The temporary names made beside a file from its name are cut to fit it too.
inline constexpr std::size_t kMaxNameBytes = 255;

// "/"-separated text → relative path of plain segments, or one of the texts
// "Ruta relativa insegura rechazada: ", "Segmento de ruta no permitido: ",
// "Nombre reservado de sistema rechazado: ", each followed by the whole text.
Result<std::filesystem::path> safe_relative_path(std::string_view path);

// Whether each '/'-separated name of `path` fits on the disk (kMaxNameBytes at most).
bool names_fit_disk(std::string_view path);

// What a temporary name that adds `added` bytes to it keeps of `name`: the whole name where the
// temporary name still fits on the disk, else its first kMaxNameBytes - added bytes, cut back to
// where a character begins.
std::string_view name_kept_in_temporary(std::string_view name, std::size_t added);

}  // namespace quarn::security
