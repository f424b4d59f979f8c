// The sign-in window's core side without a window: what each navigation means, the one result
// of a sign-in, and the wait for it, with the window played by a fake behind the app handle.
#include <gtest/gtest.h>

#include <future>
#include <map>
#include <thread>

#include "auth/auth_state.h"
#include "auth/device_login.h"
#include "auth/webview_login.h"
#include "support/fake_sign_in_window.h"

namespace sign_in_window_test {

using namespace quarn;
using namespace std::chrono_literals;

namespace {

constexpr const char* kNoCode = "Microsoft no devolvió el código de autorización.";
constexpr const char* kCancelled = "Inicio de sesión Microsoft cancelado.";

// Flattens the three possible outcomes, nothing yet, a code or an error, into one string that a
// table can hold. The leading word keeps a code apart from an error with the same text. A plain
// Result converts to the optional, so the overlap tests can pass theirs as well.
std::string describe(const std::optional<auth::SignInResult>& result) {
  if (!result) return "(none)";
  return result->ok() ? "code " + result->value() : "error " + result->error();
}

TEST(SignInNavigation, VerdictForEachKindOfAddress) {
  const std::string redirect = "https://login.live.com/oauth20_desktop.srf?";
  struct Case {
    std::string url;
    bool proceed;
    std::string result;
  };
  // The host is matched without regard to case but the path is matched exactly, so LOGIN.LIVE.COM
  // still delivers a code while OAUTH20_DESKTOP.SRF is shown as an ordinary page. On the redirect,
  // a code with the right state wins over an error beside it. With a wrong state the code is
  // ignored, yet an error is still reported. Since the last of repeated keys counts, S0 then S1 is
  // accepted and S1 then S2 is not.
  const std::vector<Case> cases = {
      // Pages other than the redirect are shown.
      {"https://login.live.com/oauth20_authorize.srf?client_id=x", true, "(none)"},
      {"https://login.live.com/ppsecure/post.srf?code=C&state=S1", true, "(none)"},
      {"https://login.live.com/oauth20_desktop.srf/more?code=C&state=S1", true, "(none)"},
      {"https://login.live.com/OAUTH20_DESKTOP.SRF?code=C&state=S1", true, "(none)"},
      {"https://login.microsoftonline.com/oauth20_desktop.srf?code=C&state=S1", true, "(none)"},
      {"https://account.live.com/proofs", true, "(none)"},
      // Only https is shown; the redirect over anything else delivers nothing.
      {"http://login.live.com/oauth20_desktop.srf?code=C&state=S1", false, "(none)"},
      {"http://example.com/", false, "(none)"},
      {"data:text/html,<p>x</p>", false, "(none)"},
      {"file:///etc/passwd", false, "(none)"},
      // The redirect page.
      {redirect + "code=M.C1&state=S1", false, "code M.C1"},
      {"https://LOGIN.LIVE.COM/oauth20_desktop.srf?code=C1&state=S1", false, "code C1"},
      {redirect + "code=C1&error=server_error&error_description=x&state=S1", false, "code C1"},
      {redirect + "state=S1", false, std::string("error ") + kNoCode},
      {redirect.substr(0, redirect.size() - 1), false, std::string("error ") + kNoCode},
      {redirect + "error=access_denied&error_description=The+user+declined&state=S1", false,
       "error Inicio de sesión cancelado por el usuario."},
      {redirect + "error=invalid_scope&error_description=Bad+scope%3A+xbox%C3%A9&state=S1", false,
       "error Microsoft devolvió un error (invalid_scope): Bad scope: xboxé"},
      {redirect + "error=temporarily_unavailable&state=S1", false,
       "error Microsoft devolvió un error: temporarily_unavailable"},
      // Form decoding: the last of repeated keys, "+" and escapes, empty pieces, bad UTF-8.
      {redirect + "code=first&code=M.R3_BAY%2Ea%2Bb&state=S1", false, "code M.R3_BAY.a+b"},
      {redirect + "code=a+b%C3%A9&state=S1", false, "code a bé"},
      {redirect + "&&code=C2&&state=S1&", false, "code C2"},
      {redirect + "code=%FF&state=S1", false, "code \xEF\xBF\xBD"},
      {redirect + "state=S0&code=C&state=S1", false, "code C"},
      // A code without this sign-in's own state was not asked for.
      {redirect + "code=C&state=S2", false, std::string("error ") + kNoCode},
      {redirect + "code=C", false, std::string("error ") + kNoCode},
      {redirect + "code=C&state=s1", false, std::string("error ") + kNoCode},
      {redirect + "code=C&state=S1&state=S2", false, std::string("error ") + kNoCode},
      {redirect + "code=C&state=S2&error=access_denied", false,
       "error Inicio de sesión cancelado por el usuario."},
  };
  for (const auto& c : cases) {
    auth::NavigationVerdict verdict = auth::judge_sign_in_navigation(c.url, "S1");
    EXPECT_EQ(verdict.proceed, c.proceed) << c.url;
    EXPECT_EQ(describe(verdict.result), c.result) << c.url;
  }
}

TEST(SignInNavigation, AuthorizationPageAsked) {
  const std::string url = auth::authorization_url("0d6f2a4e-5b1c-4e8e-9a55-3f0c2b7d9e10");
  EXPECT_EQ(url,
            "https://login.live.com/oauth20_authorize.srf?client_id=00000000402b5328&response_type=code"
            "&scope=service%3A%3Auser.auth.xboxlive.com%3A%3AMBI_SSL"
            "&redirect_uri=https%3A%2F%2Flogin.live.com%2Foauth20_desktop.srf"
            "&cobrandid=8058f65d-ce06-4c30-9559-473c9275a65d&prompt=select_account"
            "&state=0d6f2a4e-5b1c-4e8e-9a55-3f0c2b7d9e10");
  const framework::SignInWindowSpec spec = auth::sign_in_window_spec(url);
  EXPECT_EQ(spec.label, "microsoft-login");
  EXPECT_EQ(spec.title, "Iniciar sesión en Quarn Launcher");
  // Putting the sizes in one vector compares all four at once and prints them together on a
  // mismatch.
  EXPECT_EQ(std::vector<int>({spec.width, spec.height, spec.min_width, spec.min_height}),
            std::vector<int>({520, 680, 420, 560}));
}

// Time passes only while the sign-in waits, one second per wait; actions run when their time comes.
class StepClock : public auth::LoginResultSlot::WaitClock {
 public:
  auth::LoginResultSlot::TimePoint now() const override { return start_ + elapsed_; }
  void wait_until(std::condition_variable&, std::unique_lock<std::mutex>& lock,
                  auth::LoginResultSlot::TimePoint until) override {
    // The lock is released while actions run because they deliver results to the same slot from
    // this very thread. Holding a std::mutex that delivery also needs would block the thread on
    // itself.
    lock.unlock();
    // The step is capped at the deadline, so time never runs past it: from 599s with a limit of
    // 600s the clock moves to 600s, and from 600s it stays there.
    elapsed_ = std::min<std::chrono::steady_clock::duration>(elapsed_ + 1s, until - start_);
    while (!actions_.empty() && actions_.begin()->first <= elapsed_) {
      // The action is moved out and erased before it runs, so it can't run twice, and it may
      // schedule another action without disturbing the entry in use.
      auto action = std::move(actions_.begin()->second);
      actions_.erase(actions_.begin());
      action();
    }
    lock.lock();
  }
  // Times count from the creation of the clock, not from the start of a wait, so a clock used for
  // a second wait goes on from where it stood.
  void at(std::chrono::seconds when, std::function<void()> action) {
    actions_.emplace(when, std::move(action));
  }
  std::chrono::steady_clock::duration elapsed() const { return elapsed_; }

 private:
  // The real clock is read once, as an origin. Everything after that is computed, so a 600 second
  // wait takes no real time and doesn't depend on the machine's speed.
  auth::LoginResultSlot::TimePoint start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::duration elapsed_{0};
  std::multimap<std::chrono::steady_clock::duration, std::function<void()>> actions_;
};

TEST(LoginResultSlot, FirstResultWinsAndLaterRedirectsStayBlocked) {
  auth::LoginResultSlot slot;
  const std::string redirect = "https://login.live.com/oauth20_desktop.srf?state=S1&code=";
  EXPECT_FALSE(auth::on_sign_in_navigation(slot, "S1", redirect + "FIRST"));
  EXPECT_FALSE(auth::on_sign_in_navigation(slot, "S1", redirect + "SECOND"));
  auth::on_sign_in_window_event(slot, framework::WindowEvent::CloseRequested);
  StepClock clock;
  EXPECT_EQ(describe(slot.wait(clock, 600s)), "code FIRST");
  // The result was there before the wait began, so wait returns it without a single step of the
  // clock.
  EXPECT_EQ(clock.elapsed(), 0s);

  auth::LoginResultSlot closed;
  auth::on_sign_in_window_event(closed, framework::WindowEvent::Destroyed);
  // Once the closing window has set the cancelled result, deliver answers false and the late code
  // is dropped.
  EXPECT_FALSE(closed.deliver(std::string("LATE")));
  EXPECT_EQ(describe(closed.wait(clock, 600s)), std::string("error ") + kCancelled);
}

TEST(LoginResultSlot, WaitsExactlyTheTimeLimit) {
  auth::LoginResultSlot late;
  StepClock on_time;
  on_time.at(599s, [&] { late.deliver(std::string("C")); });
  EXPECT_EQ(describe(late.wait(on_time, 600s)), "code C");
  EXPECT_EQ(on_time.elapsed(), 599s);

  auth::LoginResultSlot never;
  StepClock too_late;
  // Running out of time gives an empty optional, not an error. The text about the expired wait
  // appears one level up, in obtain_authorization_code.
  EXPECT_FALSE(never.wait(too_late, 600s).has_value());
  EXPECT_EQ(too_late.elapsed(), 600s);
}

class ObtainCode : public ::testing::Test {
 protected:
  // Runs on the test's own thread: the scheduled actions play the user from inside the clock's
  // wait, so these tests need no second thread and come out the same on each run.
  Result<std::string> obtain() { return auth::obtain_authorization_code(app, clock); }

  test::FakeSignInWindows app;
  StepClock clock;
};

TEST_F(ObtainCode, CodeFromTheRedirectThenTheWindowCloses) {
  // Starts empty so that an action that never ran can't pass for a blocked navigation: an empty
  // optional doesn't equal false.
  std::optional<bool> proceeded;
  clock.at(3s, [&] { EXPECT_EQ(app.navigate("https://login.live.com/ppsecure/post.srf"), true); });
  // The redirect address is built inside the action, because the state belongs to this sign-in and
  // is not known until its window has been opened.
  clock.at(5s, [&] { proceeded = app.navigate(app.redirect_with_state("code=M.CODE")); });
  auto code = obtain();
  ASSERT_TRUE(code.ok()) << code.error();
  EXPECT_EQ(*code, "M.CODE");
  EXPECT_EQ(proceeded, false);
  EXPECT_FALSE(app.has_window("microsoft-login"));
  EXPECT_EQ(app.closes(), 1u);

  // Each sign-in asks with a state of its own.
  ASSERT_EQ(app.opened().size(), 1u);
  const std::string url = app.opened()[0].url;
  EXPECT_EQ(url.rfind(auth::authorization_url(test::query_value(url, "state")), 0), 0u) << url;
  // 36 is the length of a UUID in its usual text form, 32 hex digits and four hyphens.
  EXPECT_EQ(test::query_value(url, "state").size(), 36u);
  EXPECT_NE(test::query_value(url, "state"), test::query_value(auth::authorization_url("x"), "state"));
}

TEST_F(ObtainCode, EndsOnCloseErrorOrTimeLimit) {
  struct Case {
    std::function<void()> action;
    std::string answer;
    std::chrono::seconds elapsed;
  };
  // In the third case, replacing the first five characters turns "https" into "http". That
  // navigation is blocked without giving a result, so the sign-in goes on waiting to the full
  // 600s, just like the last case, where nothing happens at all.
  const std::vector<Case> cases = {
      {[&] { app.close_window("microsoft-login"); }, kCancelled, 4s},
      {[&] { app.navigate(app.redirect_with_state("error=access_denied")); },
       "Inicio de sesión cancelado por el usuario.", 4s},
      {[&] { app.navigate(app.redirect_with_state("code=STOLEN").replace(0, 5, "http")); },
       "El tiempo de espera para iniciar sesión expiró.", 600s},
      {nullptr, "El tiempo de espera para iniciar sesión expiró.", 600s},
  };
  for (const auto& c : cases) {
    // A new clock for each case: the old one keeps its elapsed time, which would upset both the
    // scheduled 4s and the expected totals.
    clock = StepClock();
    if (c.action) clock.at(4s, c.action);
    auto code = obtain();
    ASSERT_FALSE(code.ok()) << c.answer;
    EXPECT_EQ(code.error(), c.answer);
    EXPECT_EQ(clock.elapsed(), c.elapsed) << c.answer;
    EXPECT_FALSE(app.has_window("microsoft-login")) << c.answer;
  }
}

TEST_F(ObtainCode, WindowThatCannotOpen) {
  app.fail_next_open("sin pantalla");
  auto code = obtain();
  ASSERT_FALSE(code.ok());
  EXPECT_EQ(code.error(), "No se pudo abrir la ventana de Microsoft: sin pantalla");
}

TEST(SignInOverlap, SecondSignInEndsTheFirstAndResultsNeverCross) {
  test::FakeSignInWindows app;
  auto first = std::async(std::launch::async, [&] { return auth::obtain_authorization_code(app); });
  ASSERT_TRUE(app.wait_for_opened(1));
  const std::string first_state = test::query_value(app.opened()[0].url, "state");

  // The second opens its window only once the first has ended and cleaned up.
  app.before_next_open([&] { first.wait(); });
  auto second = std::async(std::launch::async, [&] { return auth::obtain_authorization_code(app); });
  ASSERT_TRUE(app.wait_for_opened(2));
  auto first_result = first.get();
  ASSERT_FALSE(first_result.ok());
  EXPECT_EQ(first_result.error(), kCancelled);

  // The first sign-in's state opens nothing in the second window.
  EXPECT_EQ(app.navigate("https://login.live.com/oauth20_desktop.srf?code=OLD&state=" + first_state), false);
  auto second_result = second.get();
  ASSERT_FALSE(second_result.ok());
  EXPECT_EQ(second_result.error(), kNoCode);
}

// Real time; once woken, the waiting sign-in holds still until `gate` lets it go on.
class GatedClock : public auth::LoginResultSlot::WaitClock {
 public:
  explicit GatedClock(std::function<void()> gate) : gate_(std::move(gate)) {}
  auth::LoginResultSlot::TimePoint now() const override { return std::chrono::steady_clock::now(); }
  void wait_until(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                  auth::LoginResultSlot::TimePoint until) override {
    cv.wait_until(lock, until);
    // The slot's lock is given up while the gate blocks, so that other threads can still reach the
    // slot, and it is taken again before returning, as a condition variable's wait would do.
    lock.unlock();
    gate_();
    lock.lock();
  }

 private:
  std::function<void()> gate_;
};

TEST(SignInOverlap, FirstSignInEndingLateLeavesTheSecondWindowOpen) {
  // The first sign-in ends (by its code, or closed by the second) but cleans up only after the
  // second has opened its window under the same label.
  for (const bool first_has_code : {true, false}) {
    test::FakeSignInWindows app;
    // The gate opens once a second window exists. The first sign-in therefore already has its
    // result but can't clean up before both windows have been opened, which forces the order that
    // a fast run would seldom show.
    GatedClock late([&] { app.wait_for_opened(2); });
    auto first = std::async(std::launch::async, [&] { return auth::obtain_authorization_code(app, late); });
    ASSERT_TRUE(app.wait_for_opened(1));
    if (first_has_code) {
      EXPECT_EQ(app.navigate(app.redirect_with_state("code=FIRST")), false);
    }

    auto second = std::async(std::launch::async, [&] { return auth::obtain_authorization_code(app); });
    ASSERT_TRUE(app.wait_for_opened(2));
    auto first_result = first.get();
    EXPECT_EQ(describe(first_result), first_has_code ? "code FIRST" : std::string("error ") + kCancelled);

    // Both windows use one label, so a cleanup that closed by label alone would take the second
    // sign-in's window away here.
    EXPECT_TRUE(app.has_window("microsoft-login")) << first_has_code;
    EXPECT_EQ(app.navigate(app.redirect_with_state("code=SECOND")), false);
    EXPECT_EQ(describe(second.get()), "code SECOND") << first_has_code;
    // Two windows and two closes: the late cleanup must not add a third.
    EXPECT_EQ(app.closes(), 2u);
  }
}

TEST(SignInOverlap, CancelCommandClosesTheWindowAndSetsTheFlag) {
  test::FakeSignInWindows app;
  framework::StateRegistry states;
  // The test keeps its own pointer to the registered state, so it can read the flag that the
  // command sets through the registry.
  auto state = std::make_shared<auth::AuthState>();
  states.manage(state);
  auto waiting = std::async(std::launch::async, [&] { return auth::obtain_authorization_code(app); });
  ASSERT_TRUE(app.wait_for_opened(1));

  framework::Invocation inv{"cancel_microsoft_device_login", nlohmann::json::object(), &app, &states, "main"};
  auto answer = auth::cmd_cancel_microsoft_device_login(inv);
  ASSERT_TRUE(answer.ok());
  EXPECT_TRUE(answer->is_null());
  EXPECT_TRUE(state->device_login_cancel->load());
  auto result = waiting.get();
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), kCancelled);

  // Without a window, a cancel only sets the flag.
  EXPECT_TRUE(auth::cmd_cancel_microsoft_device_login(inv).ok());
  // The count is still the one from the first cancel, so the second found nothing to close and yet
  // succeeded.
  EXPECT_EQ(app.closes(), 1u);
}

TEST(DeviceClientId, ArgumentThenEnvironmentTrimmed) {
  const std::string missing =
      "Falta el Client ID de Microsoft Azure (QUARN_MSA_CLIENT_ID). Configura tu Client ID con flujo de "
      "dispositivo habilitado o inicia sesión con una cuenta local.";
  struct Case {
    std::optional<std::string> argument;
    std::optional<std::string> variable;
    std::string answer;
  };
  // The argument wins if something is left after trimming, Unicode spaces such as U+3000 included.
  // A blank argument counts as absent and lets the variable decide, so "   " with " env-app "
  // gives "env-app". A variable that is blank or not valid UTF-8 counts as absent too, which leads
  // to the message about the missing id.
  const std::vector<Case> cases = {
      {" \tmy-app\u3000 ", "env-app", "my-app"},
      {"   ", " env-app ", "env-app"},
      {std::nullopt, "env-app", "env-app"},
      {"", std::nullopt, missing},
      {std::nullopt, " \n", missing},
      {std::nullopt, "bad\xFF", missing},
      {std::nullopt, std::nullopt, missing},
  };
  for (const auto& c : cases) {
    // The lookup is passed in as a function, so the cases neither read nor change the real
    // environment. It also checks which variable is asked for, whenever it is called.
    auto env = [&](const char* name) -> std::optional<std::string> {
      EXPECT_STREQ(name, "QUARN_MSA_CLIENT_ID");
      return c.variable;
    };
    auto got = auth::resolve_msa_client_id(c.argument, env);
    EXPECT_EQ(got.ok() ? *got : got.error(), c.answer) << c.argument.value_or("(null)");
  }
}

}  // namespace

}  // namespace sign_in_window_test
