#pragma once
// Putting a gallery skin on an account: uploaded to the Minecraft profile of a Microsoft account,
// or kept for an offline account in its assignment file skins/account-<id>.json, which may also
// carry a ready Java agent argument for an outside skin service.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "framework/app_handle.h"
#include "json/json.h"
#include "skins/gallery.h"

namespace quarn::skins {

struct AccountLocalSkin {
  SavedSkin skin;  // the gallery entry as it was applied, with the applied model
  std::string provider;
  std::vector<std::string> javaArguments;

  bool operator==(const AccountLocalSkin&) const = default;
  static constexpr auto json_fields() {
    using namespace quarn::json;
    return record<AccountLocalSkin>("AccountLocalSkin", required("skin", &AccountLocalSkin::skin),
                                    required("provider", &AccountLocalSkin::provider),
                                    required("javaArguments", &AccountLocalSkin::javaArguments))
        .objects_only();
  }
};

struct SkinApplyResult {
  std::string message;
  std::vector<std::string> javaArguments;

  static constexpr auto json_fields() {
    using namespace quarn::json;
    return record<SkinApplyResult>("SkinApplyResult", required("message", &SkinApplyResult::message),
                                   required("javaArguments", &SkinApplyResult::javaArguments));
  }
};

// The base URL an outside skin service is reached at, by its provider id ("littleskin", "ely",
// compared exactly); nothing for another id. The empty id is no service and has no URL.
std::optional<std::string_view> skin_provider_base_url(std::string_view provider);

// "-javaagent:<data dir>/agents/authlib-injector.jar=<base URL>".
std::string authlib_agent_argument(const std::filesystem::path& data_dir, std::string_view base_url);

// Checks the skin (id, model, record, texture, picture) before it looks the account up, then
// uploads it or writes the assignment. `offline_provider` is looked at for offline accounts only;
// one is refused where the data folder's path, which its argument names, is not UTF-8 or holds
// the '=' at which Java ends the agent's path.
Result<SkinApplyResult> apply_skin(const framework::AppHandle& app, std::string_view skin_id,
                                   std::string_view account_id, std::string_view model,
                                   std::string_view offline_provider);

// The account's assignment, or nothing when it has none (also for an id that is no canonical
// UUID). The accounts store is not consulted.
Result<std::optional<AccountLocalSkin>> get_account_local_skin(const framework::AppHandle& app,
                                                               std::string_view account_id);

}  // namespace quarn::skins
