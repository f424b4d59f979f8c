/*
 * Signs a Microsoft account in with a code that the user enters elsewhere. The start command
 * resolves a client id and requests the code; the completion takes the device code, interval and
 * lifetime back from the caller, polls until there is a token or a final refusal, and passes the
 * token through the identity chain to storage. Between the two commands no state is kept here.
 * They share only the cancel flag in AuthState, which the completion clears and the cancel command
 * sets.
 */
#include "auth/device_login.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "auth/auth_state.h"
#include "auth/endpoints.h"
#include "auth/signed_in_account.h"
#include "auth/text_util.h"
#include "auth/webview_login.h"
#include "base/text.h"
#include "base/utf8.h"

namespace quarn::auth {
namespace {

// Limits for values that come from the server or back from the caller, so that neither can cause
// rapid polling or an endless wait.
constexpr std::uint64_t kMinPollSeconds = 3;
constexpr std::uint64_t kMaxPollSeconds = 30;
constexpr std::uint64_t kSlowDownStepSeconds = 5;
constexpr std::uint64_t kMinLifetimeSeconds = 30;
constexpr std::uint64_t kMaxLifetimeSeconds = 900;

Result<std::string> client_id_arg(const framework::Invocation& inv) {
  QUARN_TRY(auto given, inv.opt_arg<std::string>("clientId"));
  return resolve_msa_client_id(given);
}

}  // namespace

std::optional<std::string> system_environment(const char* name) {
  // A variable that is set but empty gives an empty string, not nullopt; resolve_msa_client_id
  // then treats it as blank.
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

Result<std::string> resolve_msa_client_id(const std::optional<std::string>& client_id,
                                          const EnvironmentLookup& environment) {
  if (client_id) {
    const std::string_view trimmed = trim_unicode(*client_id);
    if (!trimmed.empty()) return std::string(trimmed);
  }
  // Reached only when the caller's id is absent or blank. A value that is not valid UTF-8 counts
  // as unset and leads to the failure below.
  if (auto variable = environment(kMsaClientIdVariable); variable && is_valid_utf8(*variable)) {
    const std::string_view trimmed = trim_unicode(*variable);
    if (!trimmed.empty()) return std::string(trimmed);
  }
  return fail(
      "Falta el Client ID de Microsoft Azure (QUARN_MSA_CLIENT_ID). Configura tu Client ID con flujo de "
      "dispositivo habilitado o inicia sesión con una cuenta local.");
}

Result<DeviceCodeInfo> request_device_code(const security::HttpClient& client, const std::string& client_id) {
  auto sent =
      auth_exchange(client, form_post(kConsumersDeviceCodeUrl,
                                      {{"client_id", client_id}, {"scope", std::string(kConsumersScope)}}));
  if (!sent) return fail("No se pudo iniciar Microsoft OAuth (Device Code): " + sent.error());
  if (!sent->success())
    return fail("Microsoft rechazó la solicitud de código de dispositivo (HTTP " +
                security::status_text(sent->status) + "): " + sent->text());
  auto raw = sent->read_json<RawDeviceCodeResponse>();
  if (!raw) return fail("Respuesta Device Code inválida: " + raw.error());
  // Only the interval is adjusted here: 1 becomes 3, and a response without one has the default 5.
  // The lifetime goes out as received and is clamped when polling starts.
  return DeviceCodeInfo{raw->device_code,
                        raw->user_code,
                        raw->verification_uri,
                        raw->expires_in,
                        std::max(raw->interval, kMinPollSeconds),
                        raw->message};
}

void sleep_one_second() {
  std::this_thread::sleep_for(std::chrono::seconds(1));
}

Result<MsTokenSuccess> poll_device_token(const security::HttpClient& client, const std::string& client_id,
                                         const DevicePoll& poll, const std::atomic<bool>& cancel,
                                         const Clock& clock, const SleepOneSecond& sleep) {
  // Clamped again because the interval arrives as a command argument: 0 becomes 3 and 100 becomes
  // 30.
  std::uint64_t wait = std::clamp(poll.interval, kMinPollSeconds, kMaxPollSeconds);
  // The lifetime counts from the start of polling, not from when the code was issued. A value of
  // 10 gives 30 seconds and 3600 gives 900. Clamping before the cast keeps a huge unsigned value
  // from turning negative.
  const std::int64_t deadline = clock() + static_cast<std::int64_t>(std::clamp(
                                              poll.expires_in, kMinLifetimeSeconds, kMaxLifetimeSeconds));
  const Error cancelled = fail("Inicio de sesión Microsoft cancelado.");

  for (;;) {
    if (cancel) return cancelled;
    // Tested once per round, before the wait, so a round begun just before the deadline still
    // sleeps and asks once more.
    if (clock() >= deadline) return fail("El código de inicio de sesión ha caducado. Solicita uno nuevo.");
    // One second at a time, so that a cancel is seen within about a second.
    for (std::uint64_t i = 0; i < wait; ++i) {
      if (cancel) return cancelled;
      sleep();
    }

    // The wait comes before every request, the first included, so the server is never asked
    // straight away.
    auto sent = auth_exchange(
        client, form_post(kConsumersTokenUrl, {{"grant_type", "urn:ietf:params:oauth:grant-type:device_code"},
                                               {"client_id", client_id},
                                               {"device_code", poll.device_code}}));
    // A failed exchange ends the polling; only the two OAuth answers handled below lead to another
    // round.
    if (!sent) return fail("Error consultando el estado de Microsoft OAuth: " + sent.error());
    if (sent->success()) {
      auto token = read_ms_token_success(*sent);
      if (!token) return fail("Token OAuth inválido: " + token.error());
      return token;
    }

    // A refusal must carry a JSON body with an `error` field, since that code decides whether to
    // go on.
    auto refused = sent->read_json<MsTokenError>();
    if (!refused) return fail("Respuesta de error OAuth inválida: " + refused.error());
    const std::string& error = refused->error;
    if (error == "authorization_pending") continue;
    if (error == "slow_down") {
      // The longer wait stays for all later rounds: from 5 it goes to 10, then 15, and stops at
      // 30.
      wait = std::min(wait + kSlowDownStepSeconds, kMaxPollSeconds);
      continue;
    }
    if (error == "expired_token") return fail("El código de dispositivo ha expirado. Vuelve a intentarlo.");
    if (error == "authorization_declined") return fail("Inicio de sesión cancelado por el usuario.");
    return fail("Error de autenticación Microsoft (" + error + "): " + refused->error_description);
  }
}

Result<nlohmann::ordered_json> cmd_start_microsoft_device_login(const framework::Invocation& inv) {
  // Resolved first, so a missing client id fails before any client is built or request sent.
  QUARN_TRY(auto client_id, client_id_arg(inv));
  QUARN_TRY(auto client, build_auth_http_client(inv.app->network_overrides()));
  QUARN_TRY(auto info, request_device_code(*client, client_id));
  return json::to_value(info);
}

Result<nlohmann::ordered_json> cmd_complete_microsoft_device_login(const framework::Invocation& inv) {
  DevicePoll poll;
  QUARN_TRY(poll.device_code, inv.arg<std::string>("deviceCode"));
  QUARN_TRY(poll.interval, inv.arg<std::uint64_t>("interval"));
  QUARN_TRY(poll.expires_in, inv.arg<std::uint64_t>("expiresIn"));
  QUARN_TRY(auto given_client_id, inv.opt_arg<std::string>("clientId"));

  auto& state = inv.state<AuthState>();
  // A cancel issued before this completion started is not meant for it.
  state.device_login_cancel->store(false);
  // The flag is already cleared here, so a cancel that arrives during this setup is still seen by
  // the first check in the poll.
  QUARN_TRY(auto client_id, resolve_msa_client_id(given_client_id));
  QUARN_TRY(auto client, build_auth_http_client(inv.app->network_overrides()));

  QUARN_TRY(auto token, poll_device_token(*client, client_id, poll, *state.device_login_cancel));
  // The account is stored only after the whole chain has succeeded, so a failure in it leaves
  // accounts.json unchanged.
  QUARN_TRY(auto chain, authenticate_minecraft(*client, token.access_token, token.refresh_token, client_id,
                                               kAuthFlowDevice));
  QUARN_TRY(auto store, store_signed_in_account(*inv.app, state, chain.account, chain.tokens));
  return accounts_store_to_json(store);
}

Result<nlohmann::ordered_json> cmd_cancel_microsoft_device_login(const framework::Invocation& inv) {
  // The flag stays set until the next completion clears it. With no sign-in running this has no
  // further effect, and the answer is null either way.
  inv.state<AuthState>().device_login_cancel->store(true);
  // Also ends a sign-in in the window: its close hook answers it as cancelled.
  if (inv.app->has_window(kSignInWindowLabel)) (void)inv.app->close_window(kSignInWindowLabel);
  return nlohmann::json(nullptr);
}

}  // namespace quarn::auth
