/*
 * Matches file name endings on a lowercased copy, once to accept or refuse a name and once to pick
 * its MIME type.
 */
#include "screenshots/names.h"

#include "base/ascii.h"
#include "security/safe_path.h"

namespace quarn::screenshots {

Result<std::string> validate_screenshot_file_name(std::string_view name) {
  constexpr const char* kInvalid = "Nombre de captura inválido.";
  if (name.empty() || name.find_first_of("/\\") != std::string_view::npos) return fail(kInvalid);
  const std::string lower = ascii_lowercase(name);
  if (!lower.ends_with(".png") && !lower.ends_with(".jpg") && !lower.ends_with(".jpeg") &&
      !lower.ends_with(".webp"))
    return fail(kInvalid);
  // Runs last, so a wrong ending is reported with the text above, not this check's.
  QUARN_CHECK(security::safe_relative_path(name));
  return std::string(name);
}

std::string_view screenshot_mime_type(std::string_view file_name) {
  const std::string lower = ascii_lowercase(file_name);
  if (lower.ends_with(".jpg") || lower.ends_with(".jpeg")) return "image/jpeg";
  if (lower.ends_with(".webp")) return "image/webp";
  // Unknown endings land here too: "a.gif" gives image/png.
  return "image/png";
}

}  // namespace quarn::screenshots
