// The sign-in window flow from the redirect to the recorded account: the code exchange at the
// loopback Microsoft account service, then the chain and the keyring, with the window played by
// the fake behind the app handle.
#include <gtest/gtest.h>

#include <future>

#include "auth/auth_state.h"
#include "auth/signed_in_account.h"
#include "auth/token_store.h"
#include "auth/webview_login.h"
#include "chain_fixture.h"
#include "keyring_support.h"
#include "platform/atomic_file.h"
#include "support/fake_sign_in_window.h"

namespace webview_login_test {

using namespace quarn;

namespace {

// Checks Microsoft sign-in at three depths: the code exchange alone, the whole window flow, and
// the recording of a finished sign-in. The fixtures build on ChainTest, whose local server stands
// in for the sign-in services. The window flow waits for its window, so those tests run it on a
// second thread while the test thread drives the fake window. Tokens go to the keyring under
// profile_id, outside the temporary folder, so the two fixtures that write them delete them in
// TearDown.
constexpr const char* kLiveTokenPath = "/oauth20_token.srf";

class CodeExchange : public test::ChainTest {};

TEST_F(CodeExchange, FormAndAnswers) {
  serve_json(kLiveTokenPath, ms_token);
  // The slash and the plus are there to be escaped: they must arrive as %2F and %2B, because a
  // bare plus in a form body reads as a space.
  auto token = auth::exchange_authorization_code(*client, "M.C5_BAY.2/a+b");
  ASSERT_TRUE(token.ok()) << token.error();
  EXPECT_EQ(token->access_token, json_member(ms_token, "access_token"));
  auto sent = requests_to(kLiveTokenPath);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].host, "login.live.com");
  EXPECT_EQ(sent[0].header("Content-Type"), "application/x-www-form-urlencoded");
  // The whole body is compared, so the order of the fields counts as well as their values.
  EXPECT_EQ(sent[0].body,
            "client_id=00000000402b5328&code=M.C5_BAY.2%2Fa%2Bb&grant_type=authorization_code"
            "&redirect_uri=https%3A%2F%2Flogin.live.com%2Foauth20_desktop.srf"
            "&scope=service%3A%3Auser.auth.xboxlive.com%3A%3AMBI_SSL");

  // A refusal shows the first 240 characters of its body (characters, not bytes).
  std::string long_body;
  // Each "é" is two bytes in UTF-8, so 240 characters are the 480 bytes cut below; a limit counted
  // in bytes would show only 120 of them.
  for (int i = 0; i < 1000; ++i) long_body += "é";
  serve(kLiveTokenPath, 400, long_body, "text/plain");
  token = auth::exchange_authorization_code(*client, "C");
  ASSERT_FALSE(token.ok());
  EXPECT_EQ(token.error(),
            "Microsoft rechazó el intercambio de token (HTTP 400 Bad Request): " + long_body.substr(0, 480));

  // A 200 status is not enough: an answer without access_token must fail too.
  serve(kLiveTokenPath, 200, R"({"refresh_token":"R"})");
  token = auth::exchange_authorization_code(*client, "C");
  ASSERT_FALSE(token.ok());
  EXPECT_EQ(token.error().rfind("Respuesta OAuth de Microsoft inválida: missing field `access_token`", 0), 0u)
      << token.error();
}

class WindowSignIn : public test::ChainTest {
 protected:
  void SetUp() override {
    REQUIRE_TEST_KEYRING();
    ChainTest::SetUp();
    // A skip inside ChainTest::SetUp returns only from that function, so this one has to stop by
    // itself.
    if (IsSkipped()) return;
    serve_json(kLiveTokenPath, ms_token);
    app = std::make_unique<test::FakeSignInWindows>(data.path());
    app->set_network_overrides(overrides);
  }
  void TearDown() override {
    // The id is still empty when SetUp ended early. The result is ignored because a cancelled
    // sign-in leaves no tokens to delete.
    if (!profile_id.empty()) (void)auth::delete_microsoft_tokens(profile_id);
  }

  // Declared before app, so it is destroyed after it and the folder outlives the handle that uses
  // it.
  test::TempDir data;
  std::unique_ptr<test::FakeSignInWindows> app;
  auth::AuthState state;
};

TEST_F(WindowSignIn, RedirectCodeBecomesTheActiveAccount) {
  // The async policy forces a thread. A deferred call would start only at get(), and the wait for
  // the window below would never be met.
  auto signing_in =
      std::async(std::launch::async, [&] { return auth::login_microsoft_webview(*app, state); });
  ASSERT_TRUE(app->wait_for_opened(1));
  EXPECT_EQ(app->navigate(app->redirect_with_state("code=M.CODE-1")), false);
  auto store = signing_in.get();
  ASSERT_TRUE(store.ok()) << store.error();
  EXPECT_EQ(store->activeAccountId, profile_id);
  ASSERT_EQ(store->accounts.size(), 1u);
  EXPECT_EQ(store->accounts[0].username, "Example");
  EXPECT_FALSE(app->has_window("microsoft-login"));

  auto tokens = auth::load_microsoft_tokens(profile_id);
  ASSERT_TRUE(tokens.ok()) << tokens.error();
  EXPECT_EQ(tokens->client_id, "00000000402b5328");
  EXPECT_EQ(tokens->auth_flow, "live_webview");
  EXPECT_EQ(tokens->ms_access_token, json_member(ms_token, "access_token"));
  // The closing "&" ends the field, so a longer code that merely begins with M.CODE-1 does not
  // match.
  EXPECT_NE(requests_to(kLiveTokenPath)[0].body.find("code=M.CODE-1&"), std::string::npos);
  // Tokens of the window go to Xbox Live as "t=" tickets first.
  EXPECT_NE(requests_to("/user/authenticate")[0].body.find("\"RpsTicket\":\"t="), std::string::npos);
}

TEST_F(WindowSignIn, AnErrorBeforeTheExchangeSendsNothing) {
  auto signing_in =
      std::async(std::launch::async, [&] { return auth::login_microsoft_webview(*app, state); });
  ASSERT_TRUE(app->wait_for_opened(1));
  app->close_window("microsoft-login");
  auto store = signing_in.get();
  ASSERT_FALSE(store.ok());
  EXPECT_EQ(store.error(), "Inicio de sesión Microsoft cancelado.");
  // Closing the window without a redirect gives no code, so neither the exchange nor the chain
  // behind it may send a request.
  EXPECT_EQ(server.request_count(), 0u);
  EXPECT_FALSE(std::filesystem::exists(data / "accounts.json"));
}

// Recording a signed-in account: tokens first, then accounts.json under the lock.
class SignedInRecord : public test::ChainTest {
 protected:
  void SetUp() override {
    REQUIRE_TEST_KEYRING();
    ChainTest::SetUp();
    if (IsSkipped()) return;
    app = std::make_unique<test::EventRecorder>(data.path());
  }
  void TearDown() override {
    if (!profile_id.empty()) (void)auth::delete_microsoft_tokens(profile_id);
  }

  // Only the mc_access_token varies, so the value read back from the keyring tells which recording
  // wrote it.
  auth::MicrosoftTokens tokens(const std::string& mc) { return {"MS", "RT", mc, 99, "cid", "azure_device"}; }

  test::TempDir data;
  std::unique_ptr<test::EventRecorder> app;
  auth::AuthState state;
};

TEST_F(SignedInRecord, AgainKeepsCreationAndPlaceNewIsAppended) {
  using auth::Account;
  using auth::AccountKind;
  // The known account sits between two others and is not the active one, so a move to either end
  // or an unchanged active id would show.
  const Account offline{"0b9e7c1e-3a44-4c55-8d1f-7d1d2a9c1a10", "Steve", AccountKind::Offline, 5};
  const Account known{profile_id, "OldName", AccountKind::Microsoft, 7};
  const Account other{"1c2d3e4f-5a6b-4c7d-8e9f-0a1b2c3d4e5f", "Alex", AccountKind::Offline, 9};
  ASSERT_TRUE(auth::save_accounts(*app, {other.id, {offline, known, other}}).ok());

  auto again = auth::store_signed_in_account(
      *app, state, {profile_id, "NewName", AccountKind::Microsoft, 123000}, tokens("MC-2"));
  ASSERT_TRUE(again.ok()) << again.error();
  // The new name is taken, but the creation value stays 7 rather than the 123000 passed in, and
  // the account keeps its middle place.
  EXPECT_EQ(*again,
            (auth::AccountsStore{
                profile_id, {offline, Account{profile_id, "NewName", AccountKind::Microsoft, 7}, other}}));
  EXPECT_EQ(*auth::load_accounts(*app), *again);
  EXPECT_EQ(auth::load_microsoft_tokens(profile_id)->mc_access_token, "MC-2");

  // A new account goes last and becomes the active one.
  ASSERT_TRUE(auth::save_accounts(*app, {offline.id, {offline}}).ok());
  auto added = auth::store_signed_in_account(
      *app, state, {profile_id, "NewName", AccountKind::Microsoft, 123000}, tokens("MC-3"));
  ASSERT_TRUE(added.ok()) << added.error();
  // With no earlier entry for this id, 123000 is kept as given.
  EXPECT_EQ(*added, (auth::AccountsStore{
                        profile_id, {offline, {profile_id, "NewName", AccountKind::Microsoft, 123000}}}));
}

TEST_F(SignedInRecord, UnreadableAccountsFileKeepsTheSavedTokensAndTheFile) {
  // The write reports failure as a true value, hence ASSERT_FALSE. A lone brace is JSON that
  // cannot be parsed.
  ASSERT_FALSE(
      platform::write_file_atomic(data / "accounts.json", "{", platform::temp_name("accounts.", ".tmp")));
  auto result = auth::store_signed_in_account(
      *app, state, {profile_id, "Name", auth::AccountKind::Microsoft, 1000}, tokens("MC-1"));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().rfind("El archivo accounts.json está corrupto: ", 0), 0u) << result.error();
  // The tokens are saved before the accounts file is read, and the later failure does not take
  // them back.
  EXPECT_EQ(auth::load_microsoft_tokens(profile_id)->mc_access_token, "MC-1");
  std::ifstream in(data / "accounts.json");
  // The file must keep its exact content: writing a fresh list over one that could not be read
  // would lose the accounts in it.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "{");
}

}  // namespace

}  // namespace webview_login_test
