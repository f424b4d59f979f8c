#include "instances/paths.h"

#include "base/ascii.h"
#include "base/hex.h"

namespace quarn::instances {

namespace {

// The 36-byte hyphenated form, hex digits of either case.
bool is_hyphenated(std::string_view s) {
  if (s.size() != 36) return false;
  for (std::size_t i = 0; i < 36; ++i) {
    bool hyphen_place = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen_place ? s[i] != '-' : !is_hex_digit(s[i])) return false;
  }
  return true;
}

// The 32 hex digits of a UUID in any of the four accepted forms, or nothing.
std::optional<std::string> uuid_digits(std::string_view s) {
  std::string_view body;
  switch (s.size()) {
    case 32:
      for (char c : s)
        if (!is_hex_digit(c)) return std::nullopt;
      return std::string(s);
    case 36:
      body = s;
      break;
    case 38:
      if (s.front() != '{' || s.back() != '}') return std::nullopt;
      body = s.substr(1, 36);
      break;
    case 45:
      if (!equal_ignoring_ascii_case(s.substr(0, 9), "urn:uuid:")) return std::nullopt;
      body = s.substr(9);
      break;
    default:
      return std::nullopt;
  }
  if (!is_hyphenated(body)) return std::nullopt;
  std::string digits;
  for (char c : body)
    if (c != '-') digits += c;
  return digits;
}

}  // namespace

Result<std::string> validate_instance_id(std::string_view id) {
  auto digits = uuid_digits(id);
  if (!digits) return fail("ID de instancia inválido.");
  std::string canonical;
  for (std::size_t i = 0; i < 32; ++i) {
    if (i == 8 || i == 12 || i == 16 || i == 20) canonical += '-';
    canonical += ascii_lower((*digits)[i]);
  }
  if (canonical != id) return fail("Formato de UUID de instancia inválido.");
  return canonical;
}

Result<std::filesystem::path> instances_root(const framework::AppHandle& app) {
  std::filesystem::path data = app.data_dir();
  if (data.empty())
    return fail("No se pudo obtener app_data_dir: no se pudo determinar la carpeta de datos del usuario");
  return data / "instances";
}

Result<std::filesystem::path> instance_dir(const framework::AppHandle& app, std::string_view id) {
  auto valid = validate_instance_id(id);
  if (!valid) return valid.take_error();
  auto root = instances_root(app);
  if (!root) return root.take_error();
  return *root / *valid;
}

}  // namespace quarn::instances
