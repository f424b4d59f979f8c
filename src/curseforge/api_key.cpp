/*
 * Finds, stores and deletes the CurseForge API key. Saving and deleting work on a single keyring
 * entry, while resolving tries that entry, then the environment, then the key built in, and stops
 * at the first that is not blank. Reading treats a keyring failure as no key, so resolving can go
 * on; saving and deleting report it to the user.
 */
#include "curseforge/api_key.h"

#include <cstdlib>
#include <variant>

#include "base/text.h"
#include "base/utf8.h"
#include "curseforge/build_key.h"
#include "platform/credential_store.h"

namespace quarn::curseforge {

namespace {

using platform::CredentialEntry;
using platform::CredentialFailure;

std::variant<CredentialEntry, CredentialFailure> open_entry() {
  return CredentialEntry::open(std::string(kKeyringService), std::string(kKeyringUser));
}

// Expects a key already trimmed, so a line break found here lies inside it; such a key could not
// be sent as one HTTP header value. Lengths of exactly 16 and 256 bytes pass.
bool is_usable(std::string_view trimmed_key) {
  if (trimmed_key.size() < 16 || trimmed_key.size() > 256) return false;
  return trimmed_key.find('\n') == std::string_view::npos && trimmed_key.find('\r') == std::string_view::npos;
}

}  // namespace

std::optional<std::string> read_stored_curseforge_key() {
  auto entry = open_entry();
  if (!std::holds_alternative<CredentialEntry>(entry)) return std::nullopt;
  auto secret = std::get<CredentialEntry>(entry).get_password();
  if (!std::holds_alternative<std::string>(secret)) return std::nullopt;
  return std::get<std::string>(std::move(secret));
}

std::string_view build_curseforge_key() {
  return kBuildCurseForgeKey;
}

Result<std::string> resolve_curseforge_api_key() {
  if (const auto stored = read_stored_curseforge_key()) {
    // The trimmed view points into the stored string, so it is copied before that string goes out
    // of scope.
    const std::string_view key = trim_unicode(*stored);
    if (!key.empty()) return std::string(key);
  }
  // The null test must come first: getenv gives null for an unset variable, which cannot be read
  // as text.
  if (const char* env = std::getenv(kApiKeyEnvironmentVariable); env != nullptr && is_valid_utf8(env)) {
    const std::string_view key = trim_unicode(env);
    if (!key.empty()) return std::string(key);
  }
  const std::string_view built_in = trim_unicode(build_curseforge_key());
  if (!built_in.empty()) return std::string(built_in);
  return fail(kMissingApiKey);
}

Result<void> save_curseforge_api_key(std::string_view api_key) {
  const std::string_view key = trim_unicode(api_key);
  if (!is_usable(key)) return fail("La API Key de CurseForge tiene un formato inválido.");
  auto entry = open_entry();
  if (auto* failure = std::get_if<CredentialFailure>(&entry))
    return fail("No se pudo acceder al llavero del sistema: " + failure->text);
  // set_password answers with a failure or with nothing, so a value here means the key was not
  // stored.
  if (auto failure = std::get<CredentialEntry>(entry).set_password(key))
    return fail("No se pudo guardar la API Key en el llavero: " + failure->text);
  return {};
}

Result<void> delete_curseforge_api_key() {
  auto entry = open_entry();
  if (auto* failure = std::get_if<CredentialFailure>(&entry))
    return fail("No se pudo acceder al llavero: " + failure->text);
  auto failure = std::get<CredentialEntry>(entry).delete_credential();
  // A missing entry counts as success, so deleting twice gives the same result as deleting once.
  if (failure && failure->kind != CredentialFailure::Kind::NoEntry)
    return fail("No se pudo eliminar la API Key: " + failure->text);
  return {};
}

}  // namespace quarn::curseforge
