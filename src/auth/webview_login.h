#pragma once
// Microsoft sign-in in a window of the program: the Microsoft account pages are shown in a
// window labelled "microsoft-login"; its navigations are watched for the desktop redirect page,
// whose query carries the authorization code (or the error). The code is exchanged for
// Microsoft tokens, which go through the identity chain, and the account is recorded.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "auth/accounts.h"
#include "auth/auth_state.h"
#include "auth/identity_chain.h"
#include "base/result.h"
#include "framework/app_handle.h"
#include "framework/invocation.h"
#include "security/http_client.h"

namespace quarn::auth {

inline constexpr std::string_view kSignInWindowLabel = "microsoft-login";
inline constexpr std::string_view kSignInWindowTitle = "Iniciar sesión en Quarn Launcher";
inline constexpr std::chrono::seconds kSignInTimeout{600};

// The authorization page. `state` is this sign-in's own random value, which the redirect must
// bring back: a code that a page of the window hands over without it was not asked for here.
std::string authorization_url(std::string_view state);
framework::SignInWindowSpec sign_in_window_spec(std::string url);

// The authorization code, or the error text that ends the sign-in.
using SignInResult = Result<std::string>;

// What a navigation of the sign-in window means: whether it may go on, and the result it
// brings when it is the redirect page (which is never loaded). Only https pages are shown.
struct NavigationVerdict {
  bool proceed = true;
  std::optional<SignInResult> result;
};
NavigationVerdict judge_sign_in_navigation(std::string_view url, std::string_view expected_state);

// The one result of one sign-in: the first delivery wins, later ones are dropped.
class LoginResultSlot {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  // Waiting with a time limit; tests pass one whose time passes only when it waits.
  class WaitClock {
   public:
    virtual ~WaitClock() = default;
    virtual TimePoint now() const = 0;
    // Returns when notified, spuriously, or at `until` at the latest.
    virtual void wait_until(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                            TimePoint until) = 0;
  };
  static WaitClock& steady_wait_clock();

  // True when this was the first result.
  bool deliver(SignInResult result);
  // The result, or nothing when `timeout` passed first.
  std::optional<SignInResult> wait(WaitClock& clock, std::chrono::steady_clock::duration timeout);

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  bool taken_ = false;
  std::optional<SignInResult> result_;
};

// The window's navigation hook: delivers the redirect's result to the slot; false cancels.
bool on_sign_in_navigation(LoginResultSlot& slot, std::string_view expected_state, std::string_view url);
// The window's event hook: closing the window ends the sign-in as cancelled.
void on_sign_in_window_event(LoginResultSlot& slot, framework::WindowEvent event);

// Opens the window (closing an earlier one), waits for the code and closes its window again
// unless that is gone already (a later sign-in's window under the same label is left alone).
Result<std::string> obtain_authorization_code(
    framework::AppHandle& app, LoginResultSlot::WaitClock& clock = LoginResultSlot::steady_wait_clock(),
    std::chrono::steady_clock::duration timeout = kSignInTimeout);

// The code for Microsoft tokens at the Microsoft account token endpoint.
Result<MsTokenSuccess> exchange_authorization_code(const security::HttpClient& client,
                                                   const std::string& code);

// The whole sign-in: code, tokens, identity chain, recorded account.
Result<AccountsStore> login_microsoft_webview(
    framework::AppHandle& app, AuthState& state,
    LoginResultSlot::WaitClock& clock = LoginResultSlot::steady_wait_clock());

Result<nlohmann::ordered_json> cmd_login_microsoft_webview(const framework::Invocation& inv);

}  // namespace quarn::auth
