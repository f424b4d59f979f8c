#include "auth/commands.h"

#include "auth/account_commands.h"
#include "auth/token_refresh.h"

namespace quarn::auth {

void register_commands(framework::CommandBinder& b) {
  b.bind("list_accounts", &cmd_list_accounts);
  b.bind("get_active_account", &cmd_get_active_account);
  b.bind("set_active_account", &cmd_set_active_account);
  b.bind("create_offline_account", &cmd_create_offline_account);
  b.bind("remove_account", &cmd_remove_account);
  b.bind("refresh_account_session", &cmd_refresh_account_session);
}

}  // namespace quarn::auth
