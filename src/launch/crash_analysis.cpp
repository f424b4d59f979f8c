/*
 * Looks for known failure texts in a game's output lines and turns the first match into an error
 * type, a title, advice and, for some causes, the line that points at the culprit. analyze_crash
 * goes through the table entry by entry and searches all lines for each, and game_crash_payload
 * shapes its result as JSON. Matching is a plain substring search in which case counts.
 */
#include "launch/crash_analysis.h"

#include <initializer_list>
#include <string_view>

namespace quarn::launch {

namespace {

using Texts = std::initializer_list<std::string_view>;

// The lists only refer to their elements, which live as long as the static table initialized in
// place; a Signature built in a function and copied out of it would dangle.
struct Signature {
  Texts triggers;
  std::string_view error_type;
  std::string_view title;
  std::string_view solution;
  Texts detail;  // texts of the line that names the culprit; none: no such line is looked for
};

const Signature kSignatures[] = {
    {{"UnsupportedClassVersionError"},
     "JAVA_VERSION_MISMATCH",
     "Versión de Java incompatible",
     "Esta versión de Minecraft requiere una versión más reciente de Java (Java 17 o Java 21). Cambia el "
     "ejecutable de Java en Ajustes.",
     {}},
    {{"OutOfMemoryError"},
     "OUT_OF_MEMORY",
     "Memoria RAM insuficiente",
     "Minecraft agotó la memoria asignada. Aumenta el límite de RAM en Ajustes (4 GB o más para modpacks).",
     {}},
    {{"ModResolutionException", "Missing or unsupported mandatory dependencies", "Missing language"},
     "MISSING_MOD_DEPENDENCY",
     "Falta una dependencia de mod",
     "Uno de los mods instalados necesita una librería adicional (como Fabric API, GeckoLib o Cloth Config) "
     "o "
     "una versión distinta.",
     {"Mod ID:", "requires version", "Install ", "Missing"}},
    {{"GLFW error", "WGL: The driver does not appear to support OpenGL"},
     "OPENGL_DRIVER_ERROR",
     "Error de gráficos OpenGL / Drivers",
     "Actualiza los drivers de tu tarjeta gráfica o verifica que tu GPU soporte OpenGL 3.2+.",
     {}},
    {{"MixinApplyError", "MixinTransformerError"},
     "MOD_MIXIN_CONFLICT",
     "Conflicto entre mods (Mixin)",
     "Dos mods en esta instancia son incompatibles entre sí o con la versión actual de Minecraft. Revisa la "
     "carpeta mods/.",
     {"from mod"}},
};

bool holds_any(std::string_view line, Texts texts) {
  for (std::string_view t : texts)
    if (line.find(t) != std::string_view::npos) return true;
  return false;
}

// The result points into `lines` and holds only while that vector is unchanged. Line order beats
// text order: an early line with the last text wins over a later one with the first.
const std::string* first_line_holding(const std::vector<std::string>& lines, Texts texts) {
  for (const std::string& line : lines)
    if (holds_any(line, texts)) return &line;
  return nullptr;
}

}  // namespace

std::optional<GameCrash> analyze_crash(const std::vector<std::string>& lines) {
  for (const Signature& s : kSignatures) {
    if (!first_line_holding(lines, s.triggers)) continue;
    GameCrash crash{std::string(s.error_type), std::string(s.title), std::string(s.solution), std::nullopt};
    // This search starts again at the oldest line, so the line found may stand before the trigger.
    // Finding none leaves missing_mod empty, and the cause is still reported.
    if (s.detail.size() > 0)
      if (const std::string* line = first_line_holding(lines, s.detail)) crash.missing_mod = *line;
    return crash;
  }
  return std::nullopt;
}

nlohmann::ordered_json game_crash_payload(const std::string& instance_id, const GameCrash& crash) {
  nlohmann::ordered_json payload;
  payload["instanceId"] = instance_id;
  payload["errorType"] = crash.error_type;
  payload["title"] = crash.title;
  payload["solution"] = crash.solution;
  // Without a line the key is still sent, as null.
  payload["missingMod"] = crash.missing_mod ? nlohmann::ordered_json(*crash.missing_mod) : nullptr;
  return payload;
}

}  // namespace quarn::launch
