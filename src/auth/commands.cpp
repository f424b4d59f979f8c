/*
 * Ties the names the page calls to the functions that serve them: the stored accounts, the session
 * refresh and both Microsoft sign-ins. Of the device-code commands, start comes first and its
 * answer feeds complete, while cancel can interrupt a completion that is still polling.
 */
#include "auth/commands.h"

#include "auth/account_commands.h"
#include "auth/device_login.h"
#include "auth/token_refresh.h"
#include "auth/webview_login.h"

namespace quarn::auth {

void register_commands(framework::CommandBinder& b) {
  b.bind("list_accounts", &cmd_list_accounts);
  b.bind("get_active_account", &cmd_get_active_account);
  b.bind("set_active_account", &cmd_set_active_account);
  b.bind("create_offline_account", &cmd_create_offline_account);
  b.bind("remove_account", &cmd_remove_account);
  b.bind("refresh_account_session", &cmd_refresh_account_session);
  b.bind("login_microsoft_webview", &cmd_login_microsoft_webview);
  b.bind("start_microsoft_device_login", &cmd_start_microsoft_device_login);
  b.bind("complete_microsoft_device_login", &cmd_complete_microsoft_device_login);
  b.bind("cancel_microsoft_device_login", &cmd_cancel_microsoft_device_login);
}

}  // namespace quarn::auth
