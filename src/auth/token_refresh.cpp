/*
 * Hands out a Minecraft token for a stored account, renewing it when it is about to expire. The
 * stored record decides which Microsoft endpoint and form are used; the renewed Microsoft token
 * then goes through the whole identity chain, and the result replaces the stored record. A failure
 * on the way returns before the save, leaving the old record in place.
 */
#include "auth/token_refresh.h"

#include "auth/endpoints.h"
#include "auth/text_util.h"
#include "auth/token_store.h"

namespace quarn::auth {

RenewalRequest renewal_request(const MicrosoftTokens& stored) {
  RenewalRequest r;
  // Either sign is enough. A record with an empty auth_flow is still recognised by its client ID,
  // and anything else goes to the consumers endpoint.
  r.live = stored.auth_flow == kAuthFlowLive || stored.client_id == kPublicLauncherClientId;
  if (r.live) {
    // The Live endpoint only knows the game launcher's public registration.
    r.url = std::string(kLiveTokenUrl);
    r.form = form_urlencode({{"client_id", std::string(kPublicLauncherClientId)},
                             {"grant_type", "refresh_token"},
                             {"refresh_token", stored.ms_refresh_token},
                             {"redirect_uri", std::string(kLiveRedirectUri)},
                             {"scope", std::string(kLiveXboxScope)}});
  } else {
    r.url = std::string(kConsumersTokenUrl);
    r.form = form_urlencode({{"client_id", stored.client_id},
                             {"grant_type", "refresh_token"},
                             {"refresh_token", stored.ms_refresh_token},
                             {"scope", std::string(kConsumersScope)}});
  }
  return r;
}

Result<std::string> ensure_minecraft_token(std::string_view account_id,
                                           const framework::NetworkOverrides* overrides, const Clock& clock) {
  QUARN_TRY(auto stored, load_microsoft_tokens(account_id));

  const std::int64_t now = clock();
  // The comparison is strict: with now at 1000, an expiry of 1301 returns the stored token, while
  // 1300 leads to a renewal.
  if (stored.expires_at > now + kTokenValidityMarginSeconds) return stored.mc_access_token;

  if (stored.ms_refresh_token.empty())
    return fail("La sesión Microsoft ha caducado y no tiene token de renovación. Vuelve a iniciar sesión.");

  // One client serves both the renewal and the chain that follows, so the same overrides apply to
  // each request.
  QUARN_TRY(auto client, build_auth_http_client(overrides));
  const RenewalRequest renewal = renewal_request(stored);
  security::HttpRequest request;
  request.method = "POST";
  request.url = renewal.url;
  request.headers.push_back({"Content-Type", "application/x-www-form-urlencoded"});
  request.body = renewal.form;
  auto sent = auth_exchange(*client, std::move(request));
  if (!sent) return fail("No se pudo renovar el token de Microsoft: " + sent.error());
  if (!sent->success())
    return fail("Microsoft rechazó la renovación de sesión (HTTP " + security::status_text(sent->status) +
                "). Vuelve a iniciar sesión.");
  auto renewed = read_ms_token_success(*sent);
  if (!renewed) return fail("Respuesta de renovación inválida: " + renewed.error());

  // An answer without a new refresh token keeps the old one usable.
  const std::string refresh_token =
      renewed->refresh_token.empty() ? stored.ms_refresh_token : renewed->refresh_token;
  // Taken from the endpoint actually used, not from the stored text, so a record without a flow
  // gets one when it is saved. It also decides which ticket form Xbox Live is offered first.
  const std::string flow = renewal.live ? kAuthFlowLive : kAuthFlowDevice;
  QUARN_TRY(auto chain, authenticate_minecraft(*client, renewed->access_token, refresh_token,
                                               stored.client_id, flow, clock));

  // Tokens of another Minecraft profile must never be filed under this account.
  if (chain.account.id != account_id)
    return fail("La sesión renovada no coincide con el perfil seleccionado.");
  // A failed save fails the call, even though a new token is already at hand.
  QUARN_CHECK(save_microsoft_tokens(account_id, chain.tokens));
  return chain.tokens.mc_access_token;
}

Result<std::string> ensure_minecraft_token(const framework::AppHandle& app, std::string_view account_id) {
  return ensure_minecraft_token(account_id, app.network_overrides(), system_unix_seconds);
}

Result<nlohmann::ordered_json> cmd_refresh_account_session(const framework::Invocation& inv) {
  QUARN_TRY(auto account_id, inv.arg<std::string>("accountId"));
  // Only success or failure matters here; the token in the result is dropped.
  QUARN_CHECK(ensure_minecraft_token(*inv.app, account_id));
  return nlohmann::json(true);
}

}  // namespace quarn::auth
