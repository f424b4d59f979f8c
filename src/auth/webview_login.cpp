/*
 * Runs a Microsoft sign-in through a window and turns its outcome into a stored account. The
 * calling thread opens the window and blocks on a LoginResultSlot, while the window's navigation
 * and event hooks feed that slot; whichever result arrives first ends the wait. A random state
 * value ties the authorization URL to the redirect that answers it. The code then passes through
 * the token exchange and the identity chain in turn, and a failed step returns its error text at
 * once.
 */
#include "auth/webview_login.h"

#include <array>
#include <atomic>
#include <memory>

#include "auth/endpoints.h"
#include "auth/signed_in_account.h"
#include "auth/text_util.h"
#include "base/ascii.h"
#include "base/percent.h"
#include "base/text.h"
#include "base/utf8.h"
#include "platform/uuid.h"
#include "security/url.h"

namespace quarn::auth {
namespace {

constexpr std::array<std::string_view, 1> kLiveHosts = {kMicrosoftLiveHost};

// ":" and "/" escaped, as the authorization page expects its scope and redirect address.
std::string escape_colons_and_slashes(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == ':' || c == '/')
      append_percent_escape(out, static_cast<unsigned char>(c));
    else
      out.push_back(c);
  }
  return out;
}

bool is_https(std::string_view url) {
  const std::size_t colon = url.find(':');
  return colon != std::string_view::npos && equal_ignoring_ascii_case(url.substr(0, colon), "https");
}

// Plus signs turn into blanks before the percent decoding; the other way round, an escaped plus
// would become a blank too. "a+b%2Bc" has to give "a b+c".
std::string form_decode(std::string_view text) {
  std::string plus_as_blank(text);
  for (char& c : plus_as_blank)
    if (c == '+') c = ' ';
  return utf8_lossy(percent_decode(plus_as_blank));
}

// An unset field differs from an empty one: "code" or "code=" in the query sets code to an empty
// string, while a query without that key leaves it unset.
struct RedirectQuery {
  std::optional<std::string> code, error, error_description, state;
};

// application/x-www-form-urlencoded pairs; the last value of a key counts.
RedirectQuery read_redirect_query(std::string_view query) {
  RedirectQuery out;
  while (!query.empty()) {
    // Pairs are split before they are decoded, so an escaped separator stays inside its value:
    // "code=a%26b&state=s" gives code "a&b" and state "s".
    const std::size_t amp = query.find('&');
    const std::string_view piece = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (piece.empty()) continue;
    const std::size_t eq = piece.find('=');
    const std::string key = form_decode(piece.substr(0, eq));
    std::string value = eq == std::string_view::npos ? std::string() : form_decode(piece.substr(eq + 1));
    if (key == "code")
      out.code = std::move(value);
    else if (key == "error")
      out.error = std::move(value);
    else if (key == "error_description")
      out.error_description = std::move(value);
    else if (key == "state")
      out.state = std::move(value);
  }
  return out;
}

// A code with the right state wins even when the same query carries an error. An unset state never
// equals expected_state, not even an empty one.
SignInResult redirect_result(const RedirectQuery& q, std::string_view expected_state) {
  // A code counts only with this sign-in's own state; otherwise it is as if none came.
  if (q.code && q.state == expected_state) return *q.code;
  if (!q.error) return fail("Microsoft no devolvió el código de autorización.");
  if (*q.error == "access_denied") return fail("Inicio de sesión cancelado por el usuario.");
  if (q.error_description)
    return fail("Microsoft devolvió un error (" + *q.error + "): " + *q.error_description);
  return fail("Microsoft devolvió un error: " + *q.error);
}

class SteadyWaitClock final : public LoginResultSlot::WaitClock {
 public:
  LoginResultSlot::TimePoint now() const override { return std::chrono::steady_clock::now(); }
  void wait_until(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                  LoginResultSlot::TimePoint until) override {
    cv.wait_until(lock, until);
  }
};

void close_sign_in_window(framework::AppHandle& app) {
  // Closing fails only when the window is gone already.
  if (app.has_window(kSignInWindowLabel)) (void)app.close_window(kSignInWindowLabel);
}

}  // namespace

// The state goes in unescaped, so it must hold only characters fit for a query, as the hex digits
// and hyphens of a UUID are.
std::string authorization_url(std::string_view state) {
  return std::string(kLiveAuthorizeUrl) + "?client_id=" + std::string(kPublicLauncherClientId) +
         "&response_type=code&scope=" + escape_colons_and_slashes(kLiveXboxScope) +
         "&redirect_uri=" + escape_colons_and_slashes(kLiveRedirectUri) +
         "&cobrandid=" + std::string(kLiveCobrandId) + "&prompt=select_account&state=" + std::string(state);
}

framework::SignInWindowSpec sign_in_window_spec(std::string url) {
  return {
      std::string(kSignInWindowLabel), std::string(kSignInWindowTitle), std::move(url), 520, 680, 420, 560};
}

NavigationVerdict judge_sign_in_navigation(std::string_view url, std::string_view expected_state) {
  if (!is_https(url)) return {false, std::nullopt};
  auto parsed = security::validate_remote_url(url, kLiveHosts);
  // A failed host check does not block the page: an https address that is not the redirect page
  // proceeds and brings no result.
  if (!parsed || parsed->path != kLiveRedirectPath) return {true, std::nullopt};
  return {false, redirect_result(read_redirect_query(parsed->query), expected_state)};
}

LoginResultSlot::WaitClock& LoginResultSlot::steady_wait_clock() {
  static SteadyWaitClock clock;
  return clock;
}

bool LoginResultSlot::deliver(SignInResult result) {
  {
    std::lock_guard lock(mutex_);
    // taken_ stays true after wait has moved the result out, so a late delivery cannot refill the
    // slot.
    if (taken_) return false;
    taken_ = true;
    result_.emplace(std::move(result));
  }
  // Notifying after the lock is released lets the woken waiter take the mutex at once.
  arrived_.notify_all();
  return true;
}

std::optional<SignInResult> LoginResultSlot::wait(WaitClock& clock,
                                                  std::chrono::steady_clock::duration timeout) {
  std::unique_lock lock(mutex_);
  // The deadline is fixed once, so spurious wake-ups do not extend the wait. The loop looks at the
  // result before the clock, so one that arrives right at the deadline is still returned; with a
  // zero timeout, only a result that is already there counts.
  const TimePoint deadline = clock.now() + timeout;
  while (!result_) {
    if (clock.now() >= deadline) return std::nullopt;
    clock.wait_until(arrived_, lock, deadline);
  }
  return std::move(result_);
}

bool on_sign_in_navigation(LoginResultSlot& slot, std::string_view expected_state, std::string_view url) {
  NavigationVerdict verdict = judge_sign_in_navigation(url, expected_state);
  // Only the first result counts; the redirect page stays blocked all the same.
  if (verdict.result) slot.deliver(std::move(*verdict.result));
  return verdict.proceed;
}

void on_sign_in_window_event(LoginResultSlot& slot, framework::WindowEvent event) {
  // Closing the window after the redirect also comes through here, but the slot has its first
  // result by then and drops this one.
  if (event == framework::WindowEvent::CloseRequested || event == framework::WindowEvent::Destroyed)
    slot.deliver(fail("Inicio de sesión Microsoft cancelado."));
}

// Blocks the calling thread until a result or the time limit, so the window's hooks must be able
// to run on another thread meanwhile.
Result<std::string> obtain_authorization_code(framework::AppHandle& app, LoginResultSlot::WaitClock& clock,
                                              std::chrono::steady_clock::duration timeout) {
  // An earlier sign-in still waiting in its window ends as cancelled.
  close_sign_in_window(app);

  // A fresh value for each call, so a redirect that answers an earlier sign-in does not match this
  // one.
  const std::string state = platform::new_uuid_v4();
  auto url = security::validate_remote_url(authorization_url(state), kLiveHosts);
  if (!url) return fail("No se pudo construir la URL de Microsoft Login: " + url.error());

  // Shared with the hooks, which may still run after this function has timed out and returned; a
  // slot on the stack would be gone by then.
  auto slot = std::make_shared<LoginResultSlot>();
  // Atomic because a hook may clear it on one thread while this function reads it on another.
  auto own_window_open = std::make_shared<std::atomic<bool>>(true);
  auto opened = app.open_sign_in_window(
      sign_in_window_spec(url->href()),
      [slot, state](const std::string& to) { return on_sign_in_navigation(*slot, state, to); },
      [slot, own_window_open](framework::WindowEvent event) {
        *own_window_open = false;
        on_sign_in_window_event(*slot, event);
      });
  if (!opened) return fail("No se pudo abrir la ventana de Microsoft: " + opened.error());

  std::optional<SignInResult> result = slot->wait(clock, timeout);
  // Once this window is gone, the window under the label is a later sign-in's: it stays open.
  if (*own_window_open) close_sign_in_window(app);
  if (!result) return fail("El tiempo de espera para iniciar sesión expiró.");
  return std::move(*result);
}

// The redirect address and the scope come from the same constants as in authorization_url; the
// token endpoint expects the redirect address that the code was issued for.
Result<MsTokenSuccess> exchange_authorization_code(const security::HttpClient& client,
                                                   const std::string& code) {
  auto sent =
      auth_exchange(client, form_post(kLiveTokenUrl, {{"client_id", std::string(kPublicLauncherClientId)},
                                                      {"code", code},
                                                      {"grant_type", "authorization_code"},
                                                      {"redirect_uri", std::string(kLiveRedirectUri)},
                                                      {"scope", std::string(kLiveXboxScope)}}));
  if (!sent) return fail("Error intercambiando el código de Microsoft: " + sent.error());
  if (!sent->success()) {
    const std::string text = sent->text();
    return fail("Microsoft rechazó el intercambio de token (HTTP " + security::status_text(sent->status) +
                "): " + std::string(first_chars(text, 240)));
  }
  auto token = read_ms_token_success(*sent);
  if (!token) return fail("Respuesta OAuth de Microsoft inválida: " + token.error());
  return token;
}

// Each QUARN_TRY returns on failure, so the account is recorded only once the code, the tokens and
// the identity chain have all succeeded.
Result<AccountsStore> login_microsoft_webview(framework::AppHandle& app, AuthState& state,
                                              LoginResultSlot::WaitClock& clock) {
  QUARN_TRY(auto code, obtain_authorization_code(app, clock));
  QUARN_TRY(auto client, build_auth_http_client(app.network_overrides()));
  QUARN_TRY(auto token, exchange_authorization_code(*client, code));
  const std::string client_id(kPublicLauncherClientId);
  QUARN_TRY(auto chain, authenticate_minecraft(*client, token.access_token, token.refresh_token, client_id,
                                               kAuthFlowLive));
  return store_signed_in_account(app, state, chain.account, chain.tokens);
}

Result<nlohmann::ordered_json> cmd_login_microsoft_webview(const framework::Invocation& inv) {
  QUARN_TRY(auto store, login_microsoft_webview(*inv.app, inv.state<AuthState>()));
  return accounts_store_to_json(store);
}

}  // namespace quarn::auth
