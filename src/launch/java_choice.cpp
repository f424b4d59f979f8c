/*
 * Picks the Java executable and its major version, or a refusal text. A path set by hand is probed
 * and then used or refused; the scan runs only when both paths are unset or blank, so a broken
 * setting is reported instead of silently replaced.
 */
#include "launch/java_choice.h"

#include "base/text.h"

namespace quarn::launch {

namespace {

// Blank counts as unset, so an instance path of spaces gives way to the settings path.
std::optional<std::string> non_blank(const std::optional<std::string>& path) {
  if (!path) return std::nullopt;
  const std::string_view trimmed = trim_unicode(*path);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

std::string marker(std::uint32_t required) {
  return "[JAVA_REQUIRED:" + std::to_string(required) + "] ";
}

}  // namespace

Result<ChosenJava> choose_java(const std::optional<std::string>& instance_path,
                               const std::optional<std::string>& request_path, std::uint32_t required,
                               const JavaLookup& lookup) {
  const std::string r = std::to_string(required);
  std::optional<std::string> candidate = non_blank(instance_path);
  if (!candidate) candidate = non_blank(request_path);

  if (candidate) {
    // The length 3 keeps the leading NUL in the set; without it the view would be empty.
    if (candidate->find_first_of(std::string_view("\0\n\r", 3)) != std::string::npos)
      return fail("La ruta de Java contiene caracteres inválidos.");
    auto major = lookup.probe(*candidate);
    if (!major)
      return fail(marker(required) + "No se pudo ejecutar Java en «" + *candidate + "». Instala Java " + r +
                  " o corrige la ruta en Ajustes.");
    // Newer is accepted here: a hand-set Java 21 passes when 17 is required.
    if (*major < required)
      return fail(marker(required) + "Esta versión de Minecraft requiere Java " + r +
                  " o superior (detectado: Java " + std::to_string(*major) + ").");
    return ChosenJava{*candidate, *major};
  }

  QUARN_TRY(const std::vector<JavaCandidate> found, lookup.scan());
  const JavaCandidate* higher = nullptr;
  for (const JavaCandidate& java : found) {
    if (java.major_version == required) return ChosenJava{java.path, java.major_version};
    // Keeps the lowest newer major: for 17 required and 25, 21, 8 found, that is 21. Among equals
    // the first found stays.
    if (java.major_version > required && (!higher || java.major_version < higher->major_version))
      higher = &java;
  }
  if (higher) return ChosenJava{higher->path, higher->major_version};
  // Every runtime found is too old here; the scan lists the highest first, so the front one is the
  // newest.
  if (!found.empty())
    return fail(marker(required) + "Esta versión de Minecraft requiere Java " + r + " (solo tienes Java " +
                std::to_string(found.front().major_version) + "). Instálalo en 1 clic desde Quarn.");
  return fail(marker(required) + "No se encontró Java instalado en tu equipo. Instala Java " + r +
              " automáticamente para jugar.");
}

}  // namespace quarn::launch
