#pragma once
// The last step of both Microsoft sign-ins: the tokens go to the keyring, then the account is
// added to accounts.json (or renamed there when it is already known) and made the active one.
#include "auth/accounts.h"
#include "auth/auth_state.h"
#include "auth/token_store.h"
#include "base/result.h"
#include "framework/app_handle.h"

namespace quarn::auth {

// The tokens are saved before the accounts lock is taken; a failure after that leaves
// accounts.json as it was and the saved tokens in place. A known account keeps its id, kind,
// creation time and position; only its name follows the profile.
Result<AccountsStore> store_signed_in_account(const framework::AppHandle& app, AuthState& state,
                                              const Account& account, const MicrosoftTokens& tokens);

}  // namespace quarn::auth
