/*
 * Trades a Microsoft access token for a Minecraft token and profile through dependent HTTP steps:
 * the Xbox Live token goes to XSTS, the XSTS token and the Xbox user hash go to the Minecraft
 * login, and the token from there opens the profile. Each step sends through auth_exchange, which
 * hands back an answer whatever its status, so the step itself decides what that status means. A
 * failing step words its own error, and the chain stops there. Nothing is kept between calls, and
 * the clock is read only after the last exchange.
 */
#include "auth/identity_chain.h"

#include <chrono>
#include <limits>

#include "auth/endpoints.h"
#include "base/text.h"
#include "base/utf8.h"
#include "security/fetch.h"

namespace quarn::auth {
namespace {

using security::HttpRequest;
using security::status_text;

// The callers put their own context before a failed exchange; a body that could not be read is
// worded for the message of the refusal that carried it.
constexpr security::FetchTexts kAuthExchangeTexts{
    .send = "{cause}",
    .read = "{cause}",
    .declared_too_large = "la respuesta supera el límite de {max_bytes} bytes",
    .too_large = "la respuesta supera el límite de {max_bytes} bytes",
    .other = "{cause}",
};

// Takes the body by value so that a freshly built one is moved into the request. The Accept header
// is optional because the two Xbox requests carry it and the Minecraft login does not.
HttpRequest post_json(std::string_view url, std::string body, bool accept_json) {
  HttpRequest r;
  r.method = "POST";
  r.url = std::string(url);
  if (accept_json) r.headers.push_back({"Accept", "application/json"});
  r.headers.push_back({"Content-Type", "application/json"});
  r.body = std::move(body);
  return r;
}

struct XboxUserAuth {
  std::string token;
  std::string user_hash;
};

Result<XboxUserAuth> xbox_user_authentication(const security::HttpClient& client, const std::string& ms_token,
                                              const std::string& auth_flow) {
  // The embedded window's tokens are plain tickets ("t="), device-code tokens need "d=";
  // a 400 means the other form, so it gets one more try.
  const bool live = auth_flow == kAuthFlowLive;
  // With the token "abc", the live flow tries "t=abc" and then "d=abc". Any other auth_flow value,
  // an empty one included, starts with "d=abc".
  const std::string first = (live ? "t=" : "d=") + ms_token;
  const std::string second = (live ? "d=" : "t=") + ms_token;

  auto sent = auth_exchange(client, post_json(kXboxUserAuthUrl, xbox_user_auth_body(first), true));
  if (!sent) return fail("Error al conectar con Xbox Live: " + sent.error());
  AuthResponse response = std::move(sent).value();
  // Only a 400 earns the second form; a failed connection or another status does not. The second
  // answer replaces the first and passes through the same checks below, so a second 400 ends as an
  // ordinary refusal.
  if (response.status == 400) {
    sent = auth_exchange(client, post_json(kXboxUserAuthUrl, xbox_user_auth_body(second), true));
    if (!sent) return fail("Error al conectar con Xbox Live: " + sent.error());
    response = std::move(sent).value();
  }
  if (!response.success())
    return fail("Xbox Live rechazó la autenticación (HTTP " + status_text(response.status) + ").");
  auto parsed = response.read_json<XboxAuthResponse>();
  if (!parsed) return fail("Respuesta inválida de Xbox Live: " + parsed.error());
  // The record requires "xui" to be present, but an empty array still decodes. This check has to
  // stay ahead of front(), which is undefined on an empty vector.
  if (parsed->DisplayClaims.xui.empty()) return fail("Xbox Live no devolvió el identificador UHS.");
  return XboxUserAuth{parsed->Token, parsed->DisplayClaims.xui.front().uhs};
}

// Exchanges the Xbox user token for an XSTS one. The answer is decoded with the same record as the
// Xbox Live one, so DisplayClaims must be there too, although only the token is used.
Result<std::string> xsts_authorization(const security::HttpClient& client, const std::string& user_token) {
  auto sent = auth_exchange(client, post_json(kXstsAuthorizeUrl, xsts_authorize_body(user_token), true));
  if (!sent) return fail("Error al conectar con XSTS: " + sent.error());
  // The body of a refusal is worth reading here, because it can hold the code that tells the user
  // what is wrong with the account.
  if (!sent->success()) return fail(xsts_refusal_message(sent->status, *sent));
  auto parsed = sent->read_json<XboxAuthResponse>();
  if (!parsed) return fail("Respuesta inválida de XSTS: " + parsed.error());
  return parsed->Token;
}

Result<McLoginResponse> minecraft_login(const security::HttpClient& client, const std::string& user_hash,
                                        const std::string& xsts_token) {
  auto sent = auth_exchange(
      client, post_json(kMinecraftLoginUrl, minecraft_login_body(user_hash, xsts_token), false));
  if (!sent) return fail("Error al iniciar sesión en Minecraft Services: " + sent.error());
  if (!sent->success()) {
    // An unreadable body gives "" here, so the search below finds nothing and the general refusal,
    // with an empty tail, is returned.
    const std::string text = sent->text();
    // A 403 can have other causes, so the phrase in the body must match as well before the user is
    // told that the client ID lacks approval.
    if (sent->status == 403 && text.find("Invalid app registration") != std::string::npos) {
      return fail(
          "Tu Azure Client ID aún no cuenta con la aprobación de Mojang/Minecraft para autenticación de "
          "terceros (" +
          std::string(kAppRegistrationLink) + "). Registra la aprobación o usa un Client ID autorizado.");
    }
    // The answer may be as large as kAuthMaxBodyBytes, so only its beginning goes into the
    // message.
    return fail("Minecraft Services rechazó el inicio de sesión (HTTP " + status_text(sent->status) +
                "): " + std::string(first_chars(text, 240)));
  }
  auto parsed = sent->read_json<McLoginResponse>();
  if (!parsed) return fail("Respuesta inválida de Minecraft Services: " + parsed.error());
  return parsed;
}

// The only GET of the chain. It is authorised by the Minecraft token from the login, not by a
// Microsoft or Xbox one.
Result<McProfileResponse> minecraft_profile(const security::HttpClient& client, const std::string& mc_token) {
  HttpRequest r;
  r.method = "GET";
  r.url = std::string(kMinecraftProfileUrl);
  r.headers.push_back({"Authorization", "Bearer " + mc_token});
  auto sent = auth_exchange(client, std::move(r));
  if (!sent) return fail("Error al consultar el perfil de Minecraft: " + sent.error());
  // Tested before the general status check, which would also catch a 404 and hide that the account
  // simply has no game profile.
  if (sent->status == 404)
    return fail("Esta cuenta de Microsoft no tiene una licencia de Minecraft: Java Edition.");
  if (!sent->success())
    return fail("No se pudo obtener el perfil de Minecraft (HTTP " + status_text(sent->status) + ").");
  auto parsed = sent->read_json<McProfileResponse>();
  if (!parsed) return fail("Perfil de Minecraft inválido: " + parsed.error());
  return parsed;
}

}  // namespace

std::int64_t system_unix_seconds() {
  using namespace std::chrono;
  // The cast drops the fraction: 1700000000.9 s becomes 1700000000. The wall clock is needed
  // because the expiry computed from it is stored and compared again in later runs.
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

Result<std::shared_ptr<security::HttpClient>> build_auth_http_client(
    const framework::NetworkOverrides* overrides) {
  security::HttpClientOptions options;
  options.total_timeout_seconds = kAuthTimeoutSeconds;
  options.user_agent = std::string(kAuthUserAgent);
  options.connect_timeout_seconds = std::nullopt;
  auto client = security::build_http_client_with(options, overrides);
  if (!client) return fail("No se pudo inicializar el cliente HTTP: " + client.error());
  return client;
}

// Takes the request apart and moves its pieces into a fetch limited to AUTH_HOSTS and
// kAuthMaxBodyBytes. An error result means that there is no status to judge; an HTTP refusal such
// as 403 is a normal result, so callers must still check success().
Result<AuthResponse> auth_exchange(const security::HttpClient& client, security::HttpRequest request) {
  const security::Fetch fetch{.url = std::move(request.url),
                              .allowed_hosts = AUTH_HOSTS,
                              .max_bytes = kAuthMaxBodyBytes,
                              .method = std::move(request.method),
                              .headers = std::move(request.headers),
                              .body = std::move(request.body),
                              .texts = &kAuthExchangeTexts};
  // Not one byte of an announced oversized body is read.
  QUARN_TRY(security::AnyStatusAnswer answer, security::fetch_any_status(client, fetch));
  // A body that could not be read does not fail the exchange. The status survives beside the
  // fault, so a 404 can still be recognised, and the fault surfaces only when read_json is called.
  return AuthResponse{answer.status, std::move(answer.body), std::move(answer.body_fault)};
}

std::string AuthResponse::text() const {
  return body ? utf8_lossy(*body) : std::string();
}

// Does not look at the status, so callers check success() first. An answer without a refresh token
// still decodes, with that member empty.
Result<MsTokenSuccess> read_ms_token_success(const AuthResponse& response) {
  return response.read_json<MsTokenSuccess>();
}

// The ticket must already carry its "t=" or "d=" prefix; it is written as given. The writer emits
// members in the order of the calls, so moving a call changes the body that is sent.
std::string xbox_user_auth_body(const std::string& rps_ticket) {
  json::Writer w;
  w.begin_object();
  w.key("Properties");
  w.begin_object();
  w.key("AuthMethod");
  w.string("RPS");
  w.key("SiteName");
  w.string(kXboxUserAuthHost);
  w.key("RpsTicket");
  w.string(rps_ticket);
  w.end_object();
  w.key("RelyingParty");
  w.string(kXboxLiveRelyingParty);
  w.key("TokenType");
  w.string("JWT");
  w.end_object();
  return w.take();
}

std::string xsts_authorize_body(const std::string& user_token) {
  json::Writer w;
  w.begin_object();
  w.key("Properties");
  w.begin_object();
  w.key("SandboxId");
  w.string("RETAIL");
  w.key("UserTokens");
  // The service takes a list of user tokens, so the single token is still wrapped in an array.
  w.begin_array();
  w.string(user_token);
  w.end_array();
  w.end_object();
  w.key("RelyingParty");
  w.string(kMinecraftRelyingParty);
  w.key("TokenType");
  w.string("JWT");
  w.end_object();
  return w.take();
}

// For the user hash "123" and the token "abc" the body is {"identityToken":"XBL3.0 x=123;abc"}.
// Both values must come from the same sign-in.
std::string minecraft_login_body(const std::string& user_hash, const std::string& xsts_token) {
  json::Writer w;
  w.begin_object();
  w.key("identityToken");
  w.string("XBL3.0 x=" + user_hash + ";" + xsts_token);
  w.end_object();
  return w.take();
}

std::string xsts_refusal_message(long status, const AuthResponse& response) {
  // Both members of the record are defaulted, so a JSON object without them decodes as code 0 with
  // no message and ends in the default case. The HTTP status is shown only when the body cannot be
  // decoded at all.
  auto parsed = response.read_json<XstsErrorResponse>();
  if (!parsed) return "XSTS rechazó la solicitud (HTTP " + status_text(status) + ").";
  // These codes exceed 2147483647, the largest signed 32-bit value, hence the 64-bit unsigned
  // field and labels.
  switch (parsed->XErr) {
    case 2148916233ULL:
      return "Esta cuenta de Microsoft no tiene un perfil de Xbox Live. Crea uno en " +
             std::string(kXboxSiteDomain) + " e inténtalo de nuevo.";
    case 2148916235ULL:
      return "Xbox Live no está disponible en tu región.";
    case 2148916236ULL:
    case 2148916237ULL:
      return "Esta cuenta requiere verificación de edad en Xbox Live.";
    case 2148916238ULL:
      return "La cuenta pertenece a un menor de edad y debe añadirse a una familia Microsoft.";
    // An unlisted code keeps its number in the text, followed by the service's own message when
    // there is one.
    default:
      if (!parsed->Message.empty())
        return "Error XSTS (" + std::to_string(parsed->XErr) + "): " + parsed->Message;
      return "Error de autorización XSTS (" + std::to_string(parsed->XErr) + ").";
  }
}

// Runs the steps in the one order their inputs allow; QUARN_TRY returns the first error unchanged.
// The refresh token and client ID are not sent anywhere here, only copied into the result so that
// the caller gets a complete record to save.
Result<ChainResult> authenticate_minecraft(const security::HttpClient& client,
                                           const std::string& ms_access_token,
                                           const std::string& ms_refresh_token, const std::string& client_id,
                                           const std::string& auth_flow, const Clock& clock) {
  QUARN_TRY(auto xbl, xbox_user_authentication(client, ms_access_token, auth_flow));
  QUARN_TRY(auto xsts_token, xsts_authorization(client, xbl.token));
  // The header uses the user hash of the Xbox Live answer, not the one XSTS repeats.
  QUARN_TRY(auto login, minecraft_login(client, xbl.user_hash, xsts_token));
  QUARN_TRY(auto profile, minecraft_profile(client, login.access_token));

  // Read once so that the account's time and the token's expiry rest on the same instant. The
  // range check below subtracts from the maximum instead of adding to now, since the sum itself
  // could overflow; it relies on a clock that is not negative.
  const std::int64_t now = clock();
  // A lifetime that would carry the expiry past the largest time is not a usable answer.
  if (login.expires_in > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max() - now))
    return fail("Respuesta inválida de Minecraft Services: expires_in fuera de rango");

  ChainResult result;
  // The account's time is in milliseconds while the token's expiry is in seconds. With now at
  // 1700000000 and a lifetime of 86400, they are 1700000000000 and 1700086400.
  result.account = Account{profile.id, profile.name, AccountKind::Microsoft, now * 1000};
  result.tokens = MicrosoftTokens{ms_access_token,    ms_refresh_token,
                                  login.access_token, now + static_cast<std::int64_t>(login.expires_in),
                                  client_id,          auth_flow};
  return result;
}

}  // namespace quarn::auth
