/*
 * Moves the account store between accounts.json and memory. A load resolves the path, reads the
 * text, checks that it is UTF-8 and parses it; a save serialises the whole store first and then
 * replaces the file through a temporary one. None of these functions takes the accounts lock, so a
 * caller that loads, changes and saves must hold it across all three steps.
 */
#include "auth/accounts.h"

#include <system_error>

#include "base/file_error.h"
#include "base/utf8.h"
#include "platform/atomic_file.h"
#include "platform/durable.h"
#include "platform/regular_file.h"

namespace quarn::auth {
namespace {

// Keeps a missing file apart from a failed read, because load_accounts turns the first into an
// empty store and the second into an error.
struct ReadOutcome {
  bool missing = false;
  std::string text;
  std::string error;  // set when the read failed for another reason than a missing file
};

ReadOutcome read_accounts_text(const std::filesystem::path& path) {
  ReadOutcome out;
  // A FIFO in the file's place is never waited on (that would hold the accounts lock for ever);
  // only a regular file is read.
  std::error_code ec;
  auto text = platform::read_regular_file(path, ec);
  if (!text) {
    if (ec == std::errc::no_such_file_or_directory)
      out.missing = true;
    else if (ec == std::errc::invalid_argument)
      out.error = "no es un archivo normal";
    else
      out.error = file_error_text(ec);  // a directory in the file's place ends here (EISDIR)
    return out;
  }
  out.text = std::move(*text);
  // The text stays filled in even when this sets the error, so callers must look at `error` before
  // using it. Checking here reports bad bytes as a read failure rather than as corrupt JSON.
  if (!is_valid_utf8(out.text)) out.error = "el archivo no es texto UTF-8 válido";
  return out;
}

}  // namespace

std::string_view account_kind_name(AccountKind kind) {
  return kind == AccountKind::Microsoft ? "microsoft" : "offline";
}

std::optional<AccountKind> parse_account_kind(std::string_view text) {
  if (text == "offline") return AccountKind::Offline;
  if (text == "microsoft") return AccountKind::Microsoft;
  return std::nullopt;
}

nlohmann::ordered_json account_to_json(const Account& a) {
  return json::to_value(a);
}

nlohmann::ordered_json accounts_store_to_json(const AccountsStore& store) {
  return json::to_value(store);
}

std::string write_accounts_file_text(const AccountsStore& store) {
  return json::to_json_pretty(store);
}

Result<AccountsStore> parse_accounts_file_text(std::string_view text) {
  return json::from_text<AccountsStore>(text);
}

Result<std::filesystem::path> accounts_file(const framework::AppHandle& app) {
  std::filesystem::path dir = app.data_dir();
  // Without this test an empty directory would give the relative path "accounts.json", which
  // resolves against the working directory.
  if (dir.empty())
    return fail("No se pudo resolver app_data_dir: no se encontró la carpeta de datos del usuario");
  return dir / "accounts.json";
}

Result<AccountsStore> load_accounts(const framework::AppHandle& app) {
  QUARN_TRY(auto path, accounts_file(app));
  ReadOutcome read = read_accounts_text(path);
  // Must return before the parse: a missing file leaves both `error` and `text` empty, and the
  // empty text would be reported as corrupt. A file that exists but is empty does go to the
  // parser.
  if (read.missing) return AccountsStore{};
  if (!read.error.empty()) return fail("No se pudo leer accounts.json: " + read.error);
  auto parsed = parse_accounts_file_text(read.text);
  if (!parsed) return fail("El archivo accounts.json está corrupto: " + parsed.error());
  return parsed;
}

Result<void> save_accounts(const framework::AppHandle& app, const AccountsStore& store) {
  QUARN_TRY(auto path, accounts_file(app));
  if (path.has_parent_path()) {
    const std::error_code ec = platform::create_folders_flushed(path.parent_path());
    if (ec) return fail("No se pudo crear el directorio de datos: " + file_error_text(ec));
  }
  std::string text;
  // Serialising comes before the write, so an exception here becomes an error result while the
  // existing file is still untouched.
  try {
    text = write_accounts_file_text(store);
  } catch (const std::exception& e) {
    return fail("No se pudieron serializar las cuentas: " + thrown_error_text(e));
  }
  auto failure = platform::write_file_atomic(path, text, platform::temp_name("accounts.", ".tmp"));
  if (failure) {
    // The stage tells whether the temporary file could not be written or a later step failed, and
    // so picks the message.
    if (failure->stage == platform::AtomicWriteFailure::Stage::WriteTemporary)
      return fail("No se pudo escribir archivo temporal de cuentas: " + failure->cause);
    return fail("No se pudo guardar accounts.json: " + failure->cause);
  }
  return {};
}

// Returns a copy, since the loaded store ends with this call.
Result<Account> find_account(const framework::AppHandle& app, std::string_view account_id) {
  QUARN_TRY(auto store, load_accounts(app));
  for (const auto& a : store.accounts)
    if (a.id == account_id) return a;
  return fail("La cuenta seleccionada no existe.");
}

}  // namespace quarn::auth

quarn::Result<void> quarn::json::Codec<quarn::auth::AccountKind>::read(Source& src,
                                                                       quarn::auth::AccountKind& out) {
  // The kind of value is looked at before it is read, so a number or an object gives a type
  // mismatch instead of a failed string read. `out` is assigned only once the text has parsed;
  // "Microsoft" with a capital ends as an unknown variant and leaves it unchanged.
  auto kind = src.peek();
  if (!kind) return kind.take_error();
  if (*kind != Kind::String) return mismatch(src, "enum AccountKind");
  auto text = src.read_string();
  if (!text) return text.take_error();
  auto parsed = quarn::auth::parse_account_kind(*text);
  if (!parsed) return src.error("unknown variant `" + *text + "`, expected `offline` or `microsoft`");
  out = *parsed;
  return {};
}
