#pragma once
// A Minecraft access token for a Microsoft account that stays valid for more than five more
// minutes: the stored one when it does, otherwise a renewed one (Microsoft refresh, then the
// identity chain again), saved back to the keyring before it is handed out.
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "auth/identity_chain.h"
#include "base/result.h"
#include "framework/app_handle.h"
#include "framework/invocation.h"

namespace quarn::auth {

inline constexpr std::int64_t kTokenValidityMarginSeconds = 300;

Result<std::string> ensure_minecraft_token(const framework::AppHandle& app, std::string_view account_id);
// The same with the network seam and the clock given explicitly.
Result<std::string> ensure_minecraft_token(std::string_view account_id,
                                           const framework::NetworkOverrides* overrides, const Clock& clock);

// The Microsoft token endpoint and form of a renewal, from the stored record.
struct RenewalRequest {
  bool live = false;  // the Microsoft account (Live) endpoint rather than the consumers one
  std::string url;
  std::string form;
};
RenewalRequest renewal_request(const MicrosoftTokens& stored);

// Answers true once a usable token exists; the token itself never goes to the page.
Result<nlohmann::ordered_json> cmd_refresh_account_session(const framework::Invocation& inv);

}  // namespace quarn::auth
