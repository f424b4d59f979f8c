/*
 * Records a finished sign-in in the keyring and the account list, returning the list as it was
 * saved.
 */
#include "auth/signed_in_account.h"

#include <algorithm>
#include <mutex>

namespace quarn::auth {

Result<AccountsStore> store_signed_in_account(const framework::AppHandle& app, AuthState& state,
                                              const Account& account, const MicrosoftTokens& tokens) {
  QUARN_CHECK(save_microsoft_tokens(account.id, tokens));

  // Loading, changing and saving share one lock; otherwise two sign-ins could load the same list
  // and the later save would drop the other's account.
  std::lock_guard lock(state.accounts_lock);
  QUARN_TRY(auto store, load_accounts(app));
  auto known = std::find_if(store.accounts.begin(), store.accounts.end(),
                            [&](const Account& a) { return a.id == account.id; });
  if (known != store.accounts.end())
    known->username = account.username;
  else
    store.accounts.push_back(account);
  store.activeAccountId = account.id;
  QUARN_CHECK(save_accounts(app, store));
  return store;
}

}  // namespace quarn::auth
