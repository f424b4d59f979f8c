#pragma once
// The secrets of each Microsoft account, kept only in the system keyring: one entry per
// account (service "zad.ezozeveradevo.rar", user "msa_tokens_<account id>") holding the
// record below as one line of JSON. They never reach accounts.json or the front end.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"
#include "json/json.h"

namespace quarn::auth {

struct MicrosoftTokens {
  std::string ms_access_token;
  std::string ms_refresh_token;
  std::string mc_access_token;
  std::int64_t expires_at = 0;  // Unix seconds at which mc_access_token expires
  std::string client_id;
  std::string auth_flow;  // "azure_device" or "live_webview"; empty when an older record lacks it

  bool operator==(const MicrosoftTokens&) const = default;
  static constexpr auto json_fields() {
    using namespace quarn::json;
    using T = MicrosoftTokens;
    return record<T>("MicrosoftTokens", required("ms_access_token", &T::ms_access_token),
                     required("ms_refresh_token", &T::ms_refresh_token),
                     required("mc_access_token", &T::mc_access_token), required("expires_at", &T::expires_at),
                     required("client_id", &T::client_id), defaulted("auth_flow", &T::auth_flow));
  }
};

inline constexpr const char* kAuthFlowDevice = "azure_device";
inline constexpr const char* kAuthFlowLive = "live_webview";

std::string token_entry_user(std::string_view account_id);  // "msa_tokens_" + id

// Compact JSON on one line, members in declaration order.
std::string write_tokens_text(const MicrosoftTokens& tokens);
// The first five members are required, `auth_flow` may be missing; the error is the reader's text.
Result<MicrosoftTokens> parse_tokens_text(std::string_view text);

Result<void> save_microsoft_tokens(std::string_view account_id, const MicrosoftTokens& tokens);
Result<MicrosoftTokens> load_microsoft_tokens(std::string_view account_id);
// A missing entry counts as success.
Result<void> delete_microsoft_tokens(std::string_view account_id);

}  // namespace quarn::auth
