/*
 * Lists, selects, adds and removes player accounts, with accounts.json as the only source of
 * truth. Each command loads the store from disk under the lock in AuthState. The commands that
 * change something edit their own copy and save it before the lock is released, so two changes
 * cannot overwrite each other. Nothing is written before that save, so an earlier failure leaves
 * the file as it was.
 */
#include "auth/account_commands.h"

#include <algorithm>
#include <chrono>
#include <mutex>

#include "auth/accounts.h"
#include "auth/auth_state.h"
#include "auth/text_util.h"
#include "auth/token_store.h"
#include "base/ascii.h"
#include "base/log.h"
#include "base/text.h"
#include "platform/uuid.h"

namespace quarn::auth {
namespace {

std::int64_t now_millis() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// The pointer leads into store.accounts, so it holds only until that vector changes; null when no
// account has the id.
const Account* find_in(const AccountsStore& store, std::string_view id) {
  for (const auto& a : store.accounts)
    if (a.id == id) return &a;
  return nullptr;
}

}  // namespace

Result<std::string> validate_offline_username(std::string_view raw) {
  std::string name(trim_unicode(raw));
  // Trimming comes first, so "  Ana_1 " counts as 5. The size is in bytes: "ññ" is 4 and gets past
  // this test, but the loop below refuses it. For an accepted name, bytes and characters are the
  // same number.
  if (name.size() < 3 || name.size() > 16)
    return fail("El nombre de jugador debe tener entre 3 y 16 caracteres.");
  for (unsigned char c : name) {
    bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (!allowed) return fail("El nombre de jugador solo puede contener letras, números y guiones bajos.");
  }
  return name;
}

Result<nlohmann::ordered_json> cmd_list_accounts(const framework::Invocation& inv) {
  auto& state = inv.state<AuthState>();
  AccountsStore store;
  {
    // The lock covers only the load; the conversion to JSON works on a local copy.
    std::lock_guard lock(state.accounts_lock);
    QUARN_TRY(store, load_accounts(*inv.app));
  }
  return accounts_store_to_json(store);
}

Result<nlohmann::ordered_json> cmd_get_active_account(const framework::Invocation& inv) {
  auto& state = inv.state<AuthState>();
  AccountsStore store;
  {
    std::lock_guard lock(state.accounts_lock);
    QUARN_TRY(store, load_accounts(*inv.app));
  }
  // An active id that names no account falls back to the first account; the file stays as it is.
  if (store.activeAccountId)
    if (const Account* a = find_in(store, *store.activeAccountId)) return account_to_json(*a);
  if (!store.accounts.empty()) return account_to_json(store.accounts.front());
  // With no accounts the answer is a successful JSON null, not an error.
  return nlohmann::json(nullptr);
}

Result<nlohmann::ordered_json> cmd_set_active_account(const framework::Invocation& inv) {
  QUARN_TRY(auto account_id, inv.arg<std::string>("accountId"));
  auto& state = inv.state<AuthState>();
  std::lock_guard lock(state.accounts_lock);
  QUARN_TRY(auto store, load_accounts(*inv.app));
  // Checked before the assignment, so an id that names no account is never saved as the active
  // one.
  if (!find_in(store, account_id)) return fail("La cuenta seleccionada no existe.");
  store.activeAccountId = account_id;
  QUARN_CHECK(save_accounts(*inv.app, store));
  return accounts_store_to_json(store);
}

Result<nlohmann::ordered_json> cmd_create_offline_account(const framework::Invocation& inv) {
  QUARN_TRY(auto raw, inv.arg<std::string>("username"));
  // The name is checked before the lock: an invalid name never touches the file.
  QUARN_TRY(auto name, validate_offline_username(raw));
  auto& state = inv.state<AuthState>();
  std::lock_guard lock(state.accounts_lock);
  QUARN_TRY(auto store, load_accounts(*inv.app));
  // Accounts of both kinds are compared, so a Microsoft account "Steve" also blocks an offline
  // "steve". The lock is held from the load to the save, so no other command can add the same name
  // in between.
  for (const auto& a : store.accounts)
    if (equal_ignoring_ascii_case(a.username, name))
      return fail("Ya existe una cuenta con el nombre «" + name + "».");
  Account account{platform::new_uuid_v4(), name, AccountKind::Offline, now_millis()};
  store.accounts.push_back(account);
  store.activeAccountId = account.id;
  QUARN_CHECK(save_accounts(*inv.app, store));
  return accounts_store_to_json(store);
}

Result<nlohmann::ordered_json> cmd_remove_account(const framework::Invocation& inv) {
  QUARN_TRY(auto account_id, inv.arg<std::string>("accountId"));
  auto& state = inv.state<AuthState>();
  std::lock_guard lock(state.accounts_lock);
  QUARN_TRY(auto store, load_accounts(*inv.app));
  const Account* account = find_in(store, account_id);
  if (!account) return fail("La cuenta no existe.");
  if (account->kind == AccountKind::Microsoft) {
    // The removal goes on whatever the keyring says: a missing entry or an unreachable
    // store must not keep the user from removing the account.
    if (auto deleted = delete_microsoft_tokens(account_id); !deleted)
      log_ignored_error("tokens de la cuenta " + account_id + " no eliminados", deleted.error());
  }
  // This invalidates the pointer in `account`, so it must not be used from here on.
  std::erase_if(store.accounts, [&](const Account& a) { return a.id == account_id; });
  // Runs after the erase so that front() cannot be the removed account. With A, B and C and B
  // active, removing B makes A active; removing the last account clears the choice; removing an
  // inactive one leaves it alone.
  if (store.activeAccountId == account_id) {
    store.activeAccountId =
        store.accounts.empty() ? std::nullopt : std::optional<std::string>(store.accounts.front().id);
  }
  QUARN_CHECK(save_accounts(*inv.app, store));
  return accounts_store_to_json(store);
}

}  // namespace quarn::auth
