/*
 * Keeps each account's token record as JSON text in the system credential store. Saving, loading
 * and deleting follow one path: guarded wraps the work, open_entry finds the entry by a name
 * derived from the account ID, and failures come back as Result errors worded for the operation.
 */
#include "auth/token_store.h"

#include <exception>
#include <variant>

#include "base/build_info.h"
#include "base/file_error.h"
#include "platform/credential_store.h"

namespace quarn::auth {
namespace {

using platform::CredentialEntry;
using platform::CredentialFailure;

Result<CredentialEntry> open_entry(std::string_view account_id) {
  auto opened = CredentialEntry::open(kIdentifier, token_entry_user(account_id));
  // The store reports failure as a variant alternative rather than by throwing, so it is tested
  // before the entry is moved out.
  if (auto* f = std::get_if<CredentialFailure>(&opened))
    return fail("No se pudo acceder al llavero del sistema: " + f->text);
  return std::get<CredentialEntry>(std::move(opened));
}

// The keyring calls run on the command's own thread; anything thrown inside them is a
// failure of that work and is reported with the operation's thread text.
template <class F>
auto guarded(const char* context, F&& work) -> decltype(work()) {
  // Returns whatever the work returns, so its type must also accept fail(). The lambdas passed in
  // spell out their Result type for that reason.
  try {
    return work();
  } catch (const std::exception& e) {
    return fail(context + thrown_error_text(e));
  } catch (...) {
    return fail(std::string(context) + "error desconocido");
  }
}

}  // namespace

// Saving, loading and deleting must all agree on this name; with another prefix, entries already
// saved would no longer be found. The ID "abc" gives "msa_tokens_abc".
std::string token_entry_user(std::string_view account_id) {
  return "msa_tokens_" + std::string(account_id);
}

std::string write_tokens_text(const MicrosoftTokens& t) {
  return json::to_json(t);
}

Result<MicrosoftTokens> parse_tokens_text(std::string_view text) {
  return json::from_text<MicrosoftTokens>(text);
}

Result<void> save_microsoft_tokens(std::string_view account_id, const MicrosoftTokens& tokens) {
  return guarded("Error de hilo al guardar en el llavero: ", [&]() -> Result<void> {
    QUARN_TRY(auto entry, open_entry(account_id));
    std::string text;
    // Caught here, inside guarded, so that a serialisation fault gets its own message instead of
    // the general thread text.
    try {
      text = write_tokens_text(tokens);
    } catch (const std::exception& e) {
      return fail("No se pudieron serializar los tokens: " + thrown_error_text(e));
    }
    // No length limit here: the Secret Service has none, and real tokens together exceed
    // the limit some other platforms' stores impose.
    if (auto f = entry.set_password(text))
      return fail("No se pudieron guardar los tokens en el llavero: " + f->text);
    return {};
  });
}

Result<MicrosoftTokens> load_microsoft_tokens(std::string_view account_id) {
  return guarded("Error de hilo al leer el llavero: ", [&]() -> Result<MicrosoftTokens> {
    QUARN_TRY(auto entry, open_entry(account_id));
    auto secret = entry.get_password();
    if (auto* f = std::get_if<CredentialFailure>(&secret))
      return fail("No hay sesión Microsoft guardada en el llavero: " + f->text);
    // Text that is present but does not decode is an error too, and the entry is left as it is.
    auto parsed = parse_tokens_text(std::get<std::string>(secret));
    if (!parsed) return fail("Los tokens del llavero son inválidos: " + parsed.error());
    return parsed;
  });
}

Result<void> delete_microsoft_tokens(std::string_view account_id) {
  return guarded("Error de hilo al limpiar el llavero: ", [&]() -> Result<void> {
    QUARN_TRY(auto entry, open_entry(account_id));
    auto f = entry.delete_credential();
    // Only NoEntry is forgiven, so deleting twice succeeds while other store failures are still
    // reported.
    if (f && f->kind != CredentialFailure::Kind::NoEntry)
      return fail("No se pudieron eliminar los tokens del llavero: " + f->text);
    return {};
  });
}

}  // namespace quarn::auth
