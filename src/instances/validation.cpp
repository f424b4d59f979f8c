/*
 * Turns raw field values into ones an instance record can hold, or into a refusal worded for the
 * user. The text checks share one path: trim, settle what a blank means, test length and
 * characters on the trimmed view, then return an owned copy of it. For optional fields an empty
 * result is a success meaning "not set", so callers must tell it apart from a failure.
 */
#include "instances/validation.h"

#include <algorithm>

#include "base/text.h"

namespace quarn::instances {

namespace {

// Spelled-out ranges keep the answer independent of the locale and defined for negative char
// values, which bytes of non-ASCII text can be.
bool ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The explicit length 3 matters: the set begins with a NUL, so a view made from the pointer alone
// would be empty and match nothing.
bool has_line_break_or_nul(std::string_view s) {
  return s.find_first_of(std::string_view("\0\n\r", 3)) != s.npos;
}

constexpr std::size_t kMaxNameChars = 80;

}  // namespace

// Nothing is trimmed here, so " 1.21" is refused with Character although
// validate_minecraft_version accepts it.
std::optional<VersionRefusal> minecraft_version_refusal(std::string_view version, std::size_t max_bytes) {
  if (version.empty() || version.size() > max_bytes) return VersionRefusal::Length;
  if (!std::all_of(version.begin(), version.end(),
                   [](char c) { return ascii_alnum(c) || c == '.' || c == '-' || c == '_'; }))
    return VersionRefusal::Character;
  return std::nullopt;
}

Result<std::string> validate_minecraft_version(std::string_view version) {
  std::string_view v = trim_unicode(version);
  if (const auto refusal = minecraft_version_refusal(v)) {
    if (*refusal == VersionRefusal::Length)
      return fail("La versión de Minecraft es obligatoria (máximo 60 caracteres).");
    return fail("La versión de Minecraft contiene caracteres no permitidos.");
  }
  return std::string(v);
}

Result<std::string> validate_icon_id(const std::optional<std::string>& icon) {
  if (!icon) return std::string(kDefaultIcon);
  std::string_view v = trim_unicode(*icon);
  if (v.empty()) return std::string(kDefaultIcon);
  if (v.size() > 48) return fail("Identificador de icono demasiado largo.");
  return std::string(v);
}

Result<std::optional<std::string>> validate_loader_version(const std::optional<std::string>& loader_version) {
  if (!loader_version) return std::optional<std::string>();
  std::string_view v = trim_unicode(*loader_version);
  // "recommended" is stored as no version at all, so later code sees one form for both; the
  // comparison is case-sensitive.
  if (v.empty() || v == "recommended") return std::optional<std::string>();
  if (v.size() > 80 || !std::all_of(v.begin(), v.end(), [](char c) {
        return ascii_alnum(c) || c == '+' || c == '-' || c == '.' || c == '_';
      }))
    return fail("Versión de cargador de mods inválida.");
  return std::optional<std::string>(std::string(v));
}

Result<std::optional<std::uint32_t>> validate_memory_mb(std::optional<std::uint32_t> memory_mb) {
  // Both ends are allowed: 1024 and 65536 pass, 1023 is refused, and an absent value passes
  // through unchanged.
  if (memory_mb && (*memory_mb < 1024 || *memory_mb > 65536))
    return fail("La memoria por instancia debe estar entre 1024 MB y 65536 MB.");
  return memory_mb;
}

Result<std::optional<std::string>> validate_java_path(const std::optional<std::string>& java_path) {
  if (!java_path) return std::optional<std::string>();
  std::string_view v = trim_unicode(*java_path);
  if (v.empty()) return std::optional<std::string>();
  if (has_line_break_or_nul(v)) return fail("La ruta de Java contiene caracteres inválidos.");
  return std::optional<std::string>(std::string(v));
}

Result<std::optional<std::string>> validate_jvm_args(const std::optional<std::string>& jvm_args) {
  if (!jvm_args) return std::optional<std::string>();
  std::string_view v = trim_unicode(*jvm_args);
  if (v.empty()) return std::optional<std::string>();
  if (v.size() > 2048 || has_line_break_or_nul(v))
    return fail("Los argumentos JVM son inválidos o demasiado largos.");
  return std::optional<std::string>(std::string(v));
}

// There is no failure path: a blank name with version 1.21 becomes the loader's name followed by "
// 1.21".
std::string normalize_new_name(std::string_view name, Loader loader, const std::string& version) {
  std::string_view n = trim_unicode(name);
  if (n.empty()) return std::string(loader_name(loader)) + " " + version;
  return std::string(first_chars(n, kMaxNameChars));
}

// Unlike normalize_new_name, this refuses 81 characters instead of cutting them.
Result<std::string> validate_name(std::string_view name) {
  std::string_view n = trim_unicode(name);
  if (n.empty() || char_count(n) > kMaxNameChars)
    return fail("El nombre debe tener entre 1 y 80 caracteres.");
  return std::string(n);
}

}  // namespace quarn::instances
