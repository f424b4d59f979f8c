#pragma once
// The account commands: thin read-modify-write cycles over accounts.json under the
// accounts lock, each answering the whole store so the page can replace its copy.
#include <nlohmann/json.hpp>

#include "base/result.h"
#include "framework/invocation.h"

namespace quarn::auth {

Result<nlohmann::ordered_json> cmd_list_accounts(const framework::Invocation& inv);
Result<nlohmann::ordered_json> cmd_get_active_account(const framework::Invocation& inv);
Result<nlohmann::ordered_json> cmd_set_active_account(const framework::Invocation& inv);
Result<nlohmann::ordered_json> cmd_create_offline_account(const framework::Invocation& inv);
Result<nlohmann::ordered_json> cmd_remove_account(const framework::Invocation& inv);

// The trimmed name when it is a valid offline player name.
Result<std::string> validate_offline_username(std::string_view raw);

}  // namespace quarn::auth
