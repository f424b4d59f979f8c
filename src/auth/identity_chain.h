#pragma once
// From a Microsoft access token to a Minecraft profile: Xbox Live user authentication, XSTS
// authorisation, Minecraft services login and the profile. Stores nothing; the callers (the
// two sign-in flows and the token refresh) decide what to keep.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "auth/accounts.h"
#include "auth/token_store.h"
#include "base/build_info.h"
#include "base/result.h"
#include "framework/network_overrides.h"
#include "json/json.h"
#include "security/http_client.h"

namespace quarn::auth {

inline constexpr std::string_view kAuthUserAgent = "QuarnLauncher/" QUARN_VERSION;
inline constexpr std::uint64_t kAuthTimeoutSeconds = 30;
// No identity answer comes near this; a larger one is refused instead of being held in memory.
inline constexpr std::uint64_t kAuthMaxBodyBytes = 1024 * 1024;

// Unix time in whole seconds; tests pass their own.
using Clock = std::function<std::int64_t()>;
std::int64_t system_unix_seconds();

// ---- answers of the remote services ----

struct MsTokenSuccess {
  std::string access_token;
  std::string refresh_token;
  static constexpr auto json_fields() {
    using namespace quarn::json;
    return record<MsTokenSuccess>("MsTokenSuccess", required("access_token", &MsTokenSuccess::access_token),
                                  defaulted("refresh_token", &MsTokenSuccess::refresh_token));
  }
};

struct XboxXui {
  std::string uhs;
  static constexpr auto json_fields() {
    return json::record<XboxXui>("XboxXui", json::required("uhs", &XboxXui::uhs));
  }
};

struct XboxDisplayClaims {
  std::vector<XboxXui> xui;
  static constexpr auto json_fields() {
    return json::record<XboxDisplayClaims>("XboxDisplayClaims",
                                           json::required("xui", &XboxDisplayClaims::xui));
  }
};

struct XboxAuthResponse {
  std::string Token;
  XboxDisplayClaims DisplayClaims;
  static constexpr auto json_fields() {
    return json::record<XboxAuthResponse>("XboxAuthResponse",
                                          json::required("Token", &XboxAuthResponse::Token),
                                          json::required("DisplayClaims", &XboxAuthResponse::DisplayClaims));
  }
};

struct XstsErrorResponse {
  std::uint64_t XErr = 0;
  std::string Message;
  static constexpr auto json_fields() {
    return json::record<XstsErrorResponse>("XstsErrorResponse",
                                           json::defaulted("XErr", &XstsErrorResponse::XErr),
                                           json::defaulted("Message", &XstsErrorResponse::Message));
  }
};

struct McLoginResponse {
  std::string access_token;
  std::uint64_t expires_in = 0;
  static constexpr auto json_fields() {
    return json::record<McLoginResponse>("McLoginResponse",
                                         json::required("access_token", &McLoginResponse::access_token),
                                         json::required("expires_in", &McLoginResponse::expires_in));
  }
};

struct McProfileResponse {
  std::string id;
  std::string name;
  static constexpr auto json_fields() {
    return json::record<McProfileResponse>("McProfileResponse", json::required("id", &McProfileResponse::id),
                                           json::required("name", &McProfileResponse::name));
  }
};

// ---- the sign-in client ----

// Own user agent (nothing appended), no redirects, 30 s per request in total and no separate
// connect time-out. Fails with "No se pudo inicializar el cliente HTTP: " + cause.
Result<std::shared_ptr<security::HttpClient>> build_auth_http_client(
    const framework::NetworkOverrides* overrides = nullptr);

// One exchange of the sign-in code: the head, and the body read whole under kAuthMaxBodyBytes.
struct AuthResponse {
  long status = 0;
  std::optional<std::string> body;  // empty when the body could not be read
  std::string body_error;           // why it could not
  bool success() const { return status >= 200 && status <= 299; }
  // The body as text, invalid UTF-8 replaced; "" when it could not be read.
  std::string text() const;
  // The body read as a record; the error is the reading or the decoding fault.
  template <class T>
  Result<T> read_json() const {
    if (!body) return fail(body_error);
    return json::from_text<T>(*body);
  }
};
// Fails with the client's own text when no answer arrived.
Result<AuthResponse> auth_exchange(const security::HttpClient& client, security::HttpRequest request);

// The success answer of a Microsoft token endpoint; the error is the reading or decoding fault.
Result<MsTokenSuccess> read_ms_token_success(const AuthResponse& response);

// ---- the chain ----

struct ChainResult {
  Account account;
  MicrosoftTokens tokens;
};

Result<ChainResult> authenticate_minecraft(const security::HttpClient& client,
                                           const std::string& ms_access_token,
                                           const std::string& ms_refresh_token, const std::string& client_id,
                                           const std::string& auth_flow,
                                           const Clock& clock = system_unix_seconds);

// The request bodies, compact and with their members in the services' expected order.
std::string xbox_user_auth_body(const std::string& rps_ticket);
std::string xsts_authorize_body(const std::string& user_token);
std::string minecraft_login_body(const std::string& user_hash, const std::string& xsts_token);
// The message for a refused XSTS request, from its status and body.
std::string xsts_refusal_message(long status, const AuthResponse& response);

}  // namespace quarn::auth
