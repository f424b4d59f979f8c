#pragma once
// Relative paths taken from outside data (profiles, catalogues, archives), checked so that they
// stay below the directory they are joined to and never name a Windows device.
#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace quarn::security {

inline constexpr std::size_t kMaxRelativePathBytes = 360;

// "/"-separated text → relative path of plain segments, or one of the texts
// "Ruta relativa insegura rechazada: ", "Segmento de ruta no permitido: ",
// "Nombre reservado de sistema rechazado: ", each followed by the whole text.
Result<std::filesystem::path> safe_relative_path(std::string_view path);

}  // namespace quarn::security
