#pragma once
// Module auth, file by file:
//   accounts.h — the accounts and the active one, in accounts.json
//   account_commands.h — the account commands over accounts.json
//   auth_state.h — the accounts lock and the device sign-in's cancel flag
//   endpoints.h — the identity services' hosts and addresses
//   identity_chain.h — from a Microsoft access token to a Minecraft profile
//   token_store.h — each Microsoft account's tokens in the keyring
//   token_refresh.h — a Minecraft access token valid for five more minutes, renewed when needed
//   device_login.h — the sign-in by device code
//   webview_login.h — the sign-in in a window of the program
//   signed_in_account.h — the last step both sign-ins share: tokens stored, account added and made active
//   text_util.h — form bodies of the sign-in requests
//   commands.h — binds the module's commands
//
// The player accounts and the choice of the active one, kept in accounts.json in the data
// directory. Nothing is cached: every operation reads the file afresh and every change
// replaces the whole file. The file holds no secret; Microsoft tokens live in the keyring.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "framework/app_handle.h"
#include "json/json.h"

namespace quarn::auth {

enum class AccountKind { Offline, Microsoft };

// "offline" / "microsoft"; nothing else (no other case) is a kind.
std::string_view account_kind_name(AccountKind kind);
std::optional<AccountKind> parse_account_kind(std::string_view text);

struct Account {
  std::string id;
  std::string username;
  AccountKind kind = AccountKind::Offline;
  std::int64_t createdAt = 0;  // milliseconds since the Unix epoch (UTC)

  bool operator==(const Account&) const = default;
  static constexpr auto json_fields() {
    using namespace quarn::json;
    return record<Account>("Account", required("id", &Account::id), required("username", &Account::username),
                           required("kind", &Account::kind), required("createdAt", &Account::createdAt))
        .objects_only();
  }
};

struct AccountsStore {
  std::optional<std::string> activeAccountId;
  std::vector<Account> accounts;  // insertion order

  bool operator==(const AccountsStore&) const = default;
  static constexpr auto json_fields() {
    using namespace quarn::json;
    return record<AccountsStore>("AccountsStore",
                                 optional("activeAccountId", &AccountsStore::activeAccountId),
                                 required("accounts", &AccountsStore::accounts))
        .objects_only();
  }
};

// The command answers.
nlohmann::ordered_json account_to_json(const Account& account);
nlohmann::ordered_json accounts_store_to_json(const AccountsStore& store);

// The file form: two-space indentation, no newline at the end.
std::string write_accounts_file_text(const AccountsStore& store);
// Reads the file form strictly; the error is the reader's description of the fault.
Result<AccountsStore> parse_accounts_file_text(std::string_view text);

Result<std::filesystem::path> accounts_file(const framework::AppHandle& app);
// A missing file is an empty store; the file is never created by a load.
Result<AccountsStore> load_accounts(const framework::AppHandle& app);
Result<void> save_accounts(const framework::AppHandle& app, const AccountsStore& store);
// The first account whose id equals `account_id` byte for byte; takes no lock.
Result<Account> find_account(const framework::AppHandle& app, std::string_view account_id);

}  // namespace quarn::auth

// The kind is exactly one of its two strings; the reader's unit-variant object form is not accepted.
template <>
struct quarn::json::Codec<quarn::auth::AccountKind> {
  static Result<void> read(Source& src, quarn::auth::AccountKind& out);
  static void write(Writer& w, quarn::auth::AccountKind v) { w.string(quarn::auth::account_kind_name(v)); }
};
