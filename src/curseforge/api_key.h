#pragma once
// The CurseForge API key: where it is looked for, and the keyring entry the user's own key is
// kept in. Nothing is cached; every request resolves the key anew.
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace quarn::curseforge {

inline constexpr std::string_view kKeyringService = "zad.ezozeveradevo.rar";
inline constexpr std::string_view kKeyringUser = "curseforge_api_key";
inline constexpr const char* kApiKeyEnvironmentVariable = "QUARN_CURSEFORGE_API_KEY";

inline constexpr const char* kMissingApiKey =
    "Falta la API Key de CurseForge. Configúrala en Ajustes → Opciones predeterminadas.";

// The key kept in the keyring, as stored; nothing on any failure of the keyring (no entry, no
// Secret Service, a secret that is not text).
std::optional<std::string> read_stored_curseforge_key();

// The key the build was given (the CMake setting QUARN_CURSEFORGE_BUILD_KEY); empty by default,
// and the repository carries none.
std::string_view build_curseforge_key();

// The first source that gives text other than white space, trimmed: the keyring, the process's
// QUARN_CURSEFORGE_API_KEY (when it is valid UTF-8), the build's key; else kMissingApiKey.
Result<std::string> resolve_curseforge_api_key();

// Trims the key, checks it is 16 to 256 bytes with no line break, and stores it in the keyring,
// replacing an earlier one. Texts: "La API Key de CurseForge tiene un formato inválido.",
// "No se pudo acceder al llavero del sistema: " + cause, "No se pudo guardar la API Key en el
// llavero: " + cause.
Result<void> save_curseforge_api_key(std::string_view api_key);

// Removes the stored key; nothing stored is success. Texts: "No se pudo acceder al llavero: " +
// cause, "No se pudo eliminar la API Key: " + cause.
Result<void> delete_curseforge_api_key();

}  // namespace quarn::curseforge
