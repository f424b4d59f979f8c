/*
 * Checks when a stored Microsoft session is used as it is, when and where it is renewed, and what
 * is left in the keyring afterwards. A test puts a record with a chosen expiry in the keyring,
 * asks for a Minecraft token with a fixed clock, then compares the returned token, the server's
 * request log and the record read back. A renewal is one request to a Microsoft token endpoint
 * followed by the four requests of the identity chain, so the count tells how far a run went. Only
 * the test of the command works with the real clock.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "auth/account_commands.h"
#include "auth/accounts.h"
#include "auth/auth_state.h"
#include "auth/token_refresh.h"
#include "auth/token_store.h"
#include "chain_fixture.h"
#include "keyring_support.h"
#include "support/event_recorder.h"

namespace token_refresh_test {

using namespace quarn;

namespace {

// Old values are fixed words and new ones come from the fixtures, so a comparison shows at once
// which of the two a token is.
class RefreshTest : public test::ChainTest {
 protected:
  // Also called by hand in the table of failures, so it must be able to run more than once on the
  // same object.
  void SetUp() override {
    if (std::getenv("QUARN_TEST_KEYRING") == nullptr)
      GTEST_SKIP() << "no throwaway keyring: run through scripts/with-keyring (never the user's own)";
    ChainTest::SetUp();
    if (IsSkipped()) return;
    // Both endpoints give the same tokens; only the request log can tell which of them was used.
    serve_json("/consumers/oauth2/v2.0/token", ms_token);
    serve_json("/oauth20_token.srf", ms_token);
    new_ms_access = json_member(ms_token, "access_token");
    new_ms_refresh = json_member(ms_token, "refresh_token");
    new_mc_access = json_member(login, "access_token");
  }
  void TearDown() override {
    if (!profile_id.empty()) (void)auth::delete_microsoft_tokens(profile_id);
  }

  // A record with recognisable old tokens; callers vary the expiry, the client and the flow.
  auth::MicrosoftTokens stored(std::int64_t expires_at, std::string client_id = "my-client",
                               std::string flow = "azure_device") {
    return {"OLD-MS-ACCESS", "OLD-MS-REFRESH",     "OLD-MC-ACCESS",
            expires_at,      std::move(client_id), std::move(flow)};
  }

  // A fatal assertion needs a function returning void, and it leaves only this helper: the test
  // that called it goes on.
  void store(const auth::MicrosoftTokens& t) { ASSERT_TRUE(auth::save_microsoft_tokens(profile_id, t).ok()); }

  // The clock is passed in, which makes the boundary of the expiry exact to the second.
  Result<std::string> ensure(std::int64_t now = kNow) {
    return auth::ensure_minecraft_token(profile_id, &overrides, [now] { return now; });
  }

  std::string new_ms_access, new_ms_refresh, new_mc_access;
};

TEST_F(RefreshTest, StoredTokenIsUsedUntilFiveMinutesBeforeExpiry) {
  // 301 seconds left is more than the margin of 300, so the stored token is returned and the
  // server hears nothing.
  store(stored(kNow + 301));
  auto token = ensure();
  ASSERT_TRUE(token.ok()) << token.error();
  EXPECT_EQ(*token, "OLD-MC-ACCESS");
  EXPECT_EQ(server.request_count(), 0u);

  // Exactly 300 seconds left already counts as expiring: the boundary belongs to the renewal.
  store(stored(kNow + 300));
  token = ensure();
  ASSERT_TRUE(token.ok()) << token.error();
  EXPECT_EQ(*token, new_mc_access);
  EXPECT_EQ(server.request_count(), 5u);  // renewal + the four steps of the chain
  // All three tokens and the expiry are replaced together, while client and flow stay.
  EXPECT_EQ(*auth::load_microsoft_tokens(profile_id),
            (auth::MicrosoftTokens{new_ms_access, new_ms_refresh, new_mc_access, kNow + 86400, "my-client",
                                   "azure_device"}));
}

// The Live endpoint is used when the flow is live_webview or the client is the public id; the
// other cases go to the consumers endpoint. The public id wins over a stored azure_device, and the
// record is then saved as live_webview. An empty flow is settled by the client id alone:
// "my-client" becomes azure_device.
TEST_F(RefreshTest, EndpointAndFormByFlowAndClient) {
  const std::string consumers_form =
      "client_id=my-client&grant_type=refresh_token&refresh_token=OLD-MS-REFRESH&scope=XboxLive.signin+"
      "offline_access";
  // The form always has the public client id, even when the record holds "my-client"; redirect
  // address and scope are percent-encoded.
  const std::string live_form =
      "client_id=00000000402b5328&grant_type=refresh_token&refresh_token=OLD-MS-REFRESH"
      "&redirect_uri=https%3A%2F%2Flogin.live.com%2Foauth20_desktop.srf"
      "&scope=service%3A%3Auser.auth.xboxlive.com%3A%3AMBI_SSL";
  struct Case {
    std::string client_id, flow;
    std::string host, path, form;
    std::string saved_flow, first_ticket;
  } cases[] = {
      {"my-client", "azure_device", "login.microsoftonline.com", "/consumers/oauth2/v2.0/token",
       consumers_form, "azure_device", "d="},
      {"my-client", "live_webview", "login.live.com", "/oauth20_token.srf", live_form, "live_webview", "t="},
      {"00000000402b5328", "azure_device", "login.live.com", "/oauth20_token.srf", live_form, "live_webview",
       "t="},
      {"00000000402b5328", "", "login.live.com", "/oauth20_token.srf", live_form, "live_webview", "t="},
      {"my-client", "", "login.microsoftonline.com", "/consumers/oauth2/v2.0/token", consumers_form,
       "azure_device", "d="},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.client_id + " " + c.flow);
    server.clear_requests();
    // Ten seconds past the expiry, so that each case has to renew.
    store(stored(kNow - 10, c.client_id, c.flow));
    auto token = ensure();
    ASSERT_TRUE(token.ok()) << token.error();

    auto reqs = server.requests();
    ASSERT_EQ(reqs.size(), 5u);
    EXPECT_EQ(reqs[0].method, "POST");
    EXPECT_EQ(reqs[0].host, c.host);
    EXPECT_EQ(reqs[0].path, c.path);
    EXPECT_EQ(reqs[0].header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(reqs[0].header("User-Agent"), "QuarnLauncher/0.2.0");
    EXPECT_EQ(reqs[0].body, c.form);
    // The chain runs with the new Microsoft token and the flow of the endpoint used.
    EXPECT_EQ(nlohmann::json::parse(reqs[1].body)["Properties"]["RpsTicket"], c.first_ticket + new_ms_access);

    auto saved = auth::load_microsoft_tokens(profile_id);
    ASSERT_TRUE(saved.ok());
    EXPECT_EQ(saved->client_id, c.client_id);  // kept, even where the Live endpoint used the public id
    // The flow saved is the one that was used, so a record stored with an empty flow has it filled
    // in.
    EXPECT_EQ(saved->auth_flow, c.saved_flow);
  }
}

// The record is replaced only once the whole renewal has succeeded, the check of the profile id
// included. That id is compared exactly: the same one in upper case is treated as another profile.
TEST_F(RefreshTest, FailuresLeaveTheStoredRecordAlone) {
  struct Case {
    std::string name;
    // Runs later, inside the loop. The lambdas capture by reference, so they see the profile id
    // that SetUp has given the case by then.
    std::function<void()> arrange;
    std::string error;
    // Shows where the run stopped: 0 before any request, 1 at the token endpoint, 5 after the
    // whole chain.
    std::size_t requests;
  } cases[] = {
      {"no refresh token",
       [&] {
         auto t = stored(kNow);
         t.ms_refresh_token = "";
         store(t);
       },
       "La sesión Microsoft ha caducado y no tiene token de renovación. Vuelve a iniciar sesión.", 0},
      {"token endpoint 400",
       [&] { serve("/consumers/oauth2/v2.0/token", 400, R"({"error":"invalid_grant"})"); },
       "Microsoft rechazó la renovación de sesión (HTTP 400 Bad Request). Vuelve a iniciar sesión.", 1},
      {"token endpoint 302",
       [&] {
         server.add_redirect("/consumers/oauth2/v2.0/token", 302, "https://login.live.com/oauth20_token.srf");
       },
       "Microsoft rechazó la renovación de sesión (HTTP 302 Found). Vuelve a iniciar sesión.", 1},
      {"answer without access token",
       [&] { serve_json("/consumers/oauth2/v2.0/token", R"({"refresh_token":"r"})"); },
       "Respuesta de renovación inválida: missing field `access_token`", 1},
      {"chain refused", [&] { serve("/minecraft/profile", 404, ""); },
       "Esta cuenta de Microsoft no tiene una licencia de Minecraft: Java Edition.", 5},
      {"another profile", [&] { serve_json("/minecraft/profile", R"({"id":"someoneelse","name":"Other"})"); },
       "La sesión renovada no coincide con el perfil seleccionado.", 5},
      {"profile id in other case",
       [&] {
         std::string upper = profile_id;
         for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
         serve_json("/minecraft/profile", R"({"id":")" + upper + R"(","name":"Example"})");
       },
       "La sesión renovada no coincide con el perfil seleccionado.", 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();  // default routes again, and a profile id (keyring entry) of the case's own
    // An expiry equal to the clock is within the margin, so a renewal is tried.
    store(stored(kNow));
    // Must follow both lines above: SetUp would put the default routes back, and the default
    // record would replace the one without a refresh token.
    c.arrange();
    // Read after the arrangement, since the first case changes the record itself.
    const auto before = *auth::load_microsoft_tokens(profile_id);
    server.clear_requests();
    auto token = ensure();
    ASSERT_FALSE(token.ok());
    EXPECT_EQ(token.error().rfind(c.error, 0), 0u) << token.error();
    EXPECT_EQ(server.request_count(), c.requests);
    EXPECT_EQ(*auth::load_microsoft_tokens(profile_id), before);
    // Removes this case's entry before the next SetUp changes the id, which would leave it behind
    // in the keyring. The framework's own call at the end finds it already gone, and its result is
    // ignored.
    TearDown();
  }
}

TEST_F(RefreshTest, AnswerWithoutRefreshTokenKeepsTheOldOne) {
  // The answer has no refresh_token member, which is allowed here; a missing access_token is an
  // error.
  serve_json("/consumers/oauth2/v2.0/token", R"({"access_token":"NEW-ACCESS","token_type":"bearer"})");
  store(stored(kNow));
  auto token = ensure();
  ASSERT_TRUE(token.ok()) << token.error();
  auto saved = *auth::load_microsoft_tokens(profile_id);
  EXPECT_EQ(saved.ms_access_token, "NEW-ACCESS");
  EXPECT_EQ(saved.ms_refresh_token, "OLD-MS-REFRESH");
}

// Nothing is stored first. The lookup in the keyring fails before any endpoint is chosen.
TEST_F(RefreshTest, NoStoredSessionMakesNoRequest) {
  auto token = ensure();
  EXPECT_EQ(token.error(),
            "No hay sesión Microsoft guardada en el llavero: No matching entry found in secure storage");
  EXPECT_EQ(server.request_count(), 0u);
}

// The command answers true and never the token; the tokens stay in the keyring and nowhere in
// the data directory.
TEST_F(RefreshTest, CommandAnswersTrueAndKeepsSecretsOffDisk) {
  test::TempDir dir;
  test::EventRecorder app(dir.path());
  app.set_network_overrides(overrides);
  framework::StateRegistry states;
  states.manage(std::make_shared<auth::AuthState>());
  ASSERT_TRUE(auth::save_accounts(
                  app, {profile_id, {{profile_id, "Example", auth::AccountKind::Microsoft, kNow * 1000}}})
                  .ok());

  // The command takes no clock from the caller, so the expiry is set from the system time; an hour
  // is well over the margin of five minutes.
  store(stored(auth::system_unix_seconds() + 3600));
  // Holds plain pointers to the app and the states, both declared earlier and therefore destroyed
  // later.
  framework::Invocation inv{"refresh_account_session", {{"accountId", profile_id}}, &app, &states, "main"};
  auto answer = auth::cmd_refresh_account_session(inv);
  ASSERT_TRUE(answer.ok()) << answer.error();
  // Compared with the JSON value true, so an answer carrying the token would fail.
  EXPECT_EQ(*answer, nlohmann::json(true));
  EXPECT_EQ(server.request_count(), 0u);

  // A second past the expiry: the same command now has to renew, and its answer must look no
  // different.
  store(stored(auth::system_unix_seconds() - 1));
  answer = auth::cmd_refresh_account_session(inv);
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(*answer, nlohmann::json(true));
  EXPECT_EQ(auth::load_microsoft_tokens(profile_id)->mc_access_token, new_mc_access);
  // This overload takes the network overrides from the app instead of as an argument.
  EXPECT_EQ(*auth::ensure_minecraft_token(app, profile_id), new_mc_access);

  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    // The two new tokens came from the renewal, the old refresh token from the records stored
    // before it; none of them may be in the files.
    for (const std::string& secret : {new_mc_access, new_ms_access, std::string("OLD-MS-REFRESH")})
      EXPECT_EQ(ss.str().find(secret), std::string::npos) << entry.path();
  }

  // No account or entry exists under this id, and the command passes on the keyring's error as it
  // is.
  inv.args = {{"accountId", "not-signed-in"}};
  EXPECT_EQ(auth::cmd_refresh_account_session(inv).error(),
            "No hay sesión Microsoft guardada en el llavero: No matching entry found in secure storage");
}

}  // namespace

}  // namespace token_refresh_test
