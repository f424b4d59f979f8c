#pragma once
// What may be a screenshot: the name rule shared by the gallery and the file commands, and the
// size cap of a picture that is listed or sent whole.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace quarn::screenshots {

// Inclusive; "32 MB" in messages.
inline constexpr std::uint64_t kScreenshotSizeCap = 33'554'432;

// The name unchanged when it is one file name ending (in any letter case) in .png, .jpg, .jpeg
// or .webp that also passes the safe relative path check; else "Nombre de captura inválido." or
// the safe path check's own text.
Result<std::string> validate_screenshot_file_name(std::string_view name);

// By the name's ending, in any letter case: image/jpeg, image/webp, else image/png.
std::string_view screenshot_mime_type(std::string_view file_name);

}  // namespace quarn::screenshots
