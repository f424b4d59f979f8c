// The device-code sign-in against the loopback identity platform: the device-code request, the
// polling with a clock that only moves when the completion sleeps, every answer of the token
// endpoint, the cancel, and the whole completion command into the keyring and accounts.json.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "auth/auth_state.h"
#include "auth/device_login.h"
#include "auth/token_store.h"
#include "chain_fixture.h"
#include "keyring_support.h"
#include "support/event_recorder.h"

namespace device_login_test {

using namespace quarn;

namespace {

constexpr const char* kTokenPath = "/consumers/oauth2/v2.0/token";
constexpr const char* kDeviceCodePath = "/consumers/oauth2/v2.0/devicecode";

// Scripted answers of the token endpoint (the last one repeats), and the fake time of each request.
class DevicePollTest : public ::testing::Test {
 protected:
  static constexpr std::int64_t kStart = 1700000000;

  void SetUp() override {
    overrides = server.network_overrides();
    auto built = auth::build_auth_http_client(&overrides);
    ASSERT_TRUE(built.ok()) << built.error();
    client = *built;
    server.route(kTokenPath, [this](const test::RecordedRequest&) {
      std::lock_guard lock(mutex);
      request_times.push_back(now - kStart);
      const auto& [status, body] = answers[std::min(next++, answers.size() - 1)];
      auto r = test::FixtureResponse::json(body);
      r.status = status;
      return r;
    });
  }

  void answer(std::vector<std::pair<int, std::string>> scripted) { answers = std::move(scripted); }
  static std::pair<int, std::string> refused(const std::string& error) {
    return {400, R"({"error":")" + error + R"(","error_description":"AADSTS: )" + error + R"("})"};
  }
  static std::pair<int, std::string> granted() {
    return {200, R"({"access_token":"AT","refresh_token":"RT"})"};
  }

  Result<auth::MsTokenSuccess> poll(std::uint64_t interval, std::uint64_t expires_in = 900,
                                    std::function<void()> on_sleep = {}) {
    auth::DevicePoll p{"DEVICE-CODE", interval, expires_in};
    return auth::poll_device_token(
        *client, "my-app", p, cancel, [this] { return now.load(); },
        [&] {
          ++sleeps;
          ++now;
          if (on_sleep) on_sleep();
        });
  }

  std::vector<std::int64_t> times() {
    std::lock_guard lock(mutex);
    return request_times;
  }

  test::HttpsFixtureServer server;
  framework::NetworkOverrides overrides;
  std::shared_ptr<security::HttpClient> client;
  std::atomic<std::int64_t> now{kStart};
  std::atomic<bool> cancel{false};
  int sleeps = 0;
  std::mutex mutex;
  std::vector<std::pair<int, std::string>> answers{refused("authorization_pending")};
  std::size_t next = 0;
  std::vector<std::int64_t> request_times;
};

TEST_F(DevicePollTest, FirstRequestAfterOneFullWaitThenEveryInterval) {
  struct Case {
    std::uint64_t interval;
    std::vector<std::int64_t> times;
  };
  for (const Case& c : std::vector<Case>{{0, {3, 6, 9}}, {4, {4, 8, 12}}, {100, {30, 60, 90}}}) {
    server.clear_requests();
    now = kStart;
    next = 0;
    request_times.clear();
    answer({refused("authorization_pending"), refused("authorization_pending"), granted()});
    auto token = poll(c.interval);
    ASSERT_TRUE(token.ok()) << token.error();
    EXPECT_EQ(token->access_token, "AT");
    EXPECT_EQ(token->refresh_token, "RT");
    EXPECT_EQ(times(), c.times) << "interval " << c.interval;
  }
  const auto requests = server.requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests[0].host, "login.microsoftonline.com");
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(requests[0].body,
            "grant_type=urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Adevice_code&client_id=my-app"
            "&device_code=DEVICE-CODE");
}

TEST_F(DevicePollTest, SlowDownWaitsFiveMoreUpToThirty) {
  answer({refused("slow_down"), refused("slow_down"), refused("slow_down"), granted()});
  auto token = poll(20);
  ASSERT_TRUE(token.ok()) << token.error();
  EXPECT_EQ(times(), (std::vector<std::int64_t>{20, 45, 75, 105}));
}

TEST_F(DevicePollTest, ExpiryIsCheckedWhenACycleStarts) {
  struct Case {
    std::uint64_t interval, expires_in;
    std::size_t requests;
    std::int64_t last;
  };
  // The lifetime is held to 30..900 s; a cycle that starts before the deadline still polls.
  for (const Case& c : std::vector<Case>{{3, 10, 10, 30}, {7, 30, 5, 35}, {30, 5000, 30, 900}}) {
    now = kStart;
    request_times.clear();
    auto token = poll(c.interval, c.expires_in);
    ASSERT_FALSE(token.ok());
    EXPECT_EQ(token.error(), "El código de inicio de sesión ha caducado. Solicita uno nuevo.");
    auto t = times();
    EXPECT_EQ(t.size(), c.requests) << c.expires_in;
    EXPECT_EQ(t.empty() ? -1 : t.back(), c.last) << c.expires_in;
  }
}

TEST_F(DevicePollTest, AnswersThatEndTheSignIn) {
  const std::string unreadable = "Respuesta de error OAuth inválida: ";
  struct Case {
    std::pair<int, std::string> answer;
    std::string message;  // a prefix where the reader's own text follows
    bool prefix = false;
  };
  const std::vector<Case> cases = {
      {refused("expired_token"), "El código de dispositivo ha expirado. Vuelve a intentarlo."},
      {refused("authorization_declined"), "Inicio de sesión cancelado por el usuario."},
      {refused("invalid_grant"), "Error de autenticación Microsoft (invalid_grant): AADSTS: invalid_grant"},
      {{400, R"({"error":"bad_verification_code"})"},
       "Error de autenticación Microsoft (bad_verification_code): "},
      {{503, "<html><body>Service Unavailable</body></html>"}, unreadable, true},
      {{400, R"({"error_description":"no code"})"}, unreadable + "missing field `error`", true},
      {{400, R"({"error":"a","error":"b"})"}, unreadable + "duplicate field `error`", true},
      {{200, R"({"token_type":"bearer"})"}, "Token OAuth inválido: missing field `access_token`", true},
  };
  for (const auto& c : cases) {
    next = 0;
    answer({refused("authorization_pending"), c.answer});
    auto token = poll(3);
    ASSERT_FALSE(token.ok()) << c.message;
    if (c.prefix) {
      EXPECT_EQ(token.error().rfind(c.message, 0), 0u) << token.error();
      EXPECT_GT(token.error().size(), c.message.size()) << token.error();
    } else {
      EXPECT_EQ(token.error(), c.message);
    }
  }
}

TEST_F(DevicePollTest, CancelIsSeenWithinASecond) {
  // During the first wait: nothing is sent.
  auto token = poll(5, 900, [&] { cancel = sleeps == 2; });
  ASSERT_FALSE(token.ok());
  EXPECT_EQ(token.error(), "Inicio de sesión Microsoft cancelado.");
  EXPECT_EQ(sleeps, 2);
  EXPECT_EQ(server.request_count(), 0u);

  // During a later wait, after a pending answer.
  cancel = false;
  sleeps = 0;
  token = poll(5, 900, [&] { cancel = sleeps == 7; });
  ASSERT_FALSE(token.ok());
  EXPECT_EQ(token.error(), "Inicio de sesión Microsoft cancelado.");
  EXPECT_EQ(sleeps, 7);
  EXPECT_EQ(server.request_count(), 1u);
}

class DeviceCodeRequest : public DevicePollTest {};

TEST_F(DeviceCodeRequest, RealAnswerBecomesTheInfoForTheUser) {
  if (test::real_fixtures_dir().empty()) GTEST_SKIP() << "shared/fixtures/real is absent beside the checkout";
  server.add(kDeviceCodePath,
             test::FixtureResponse::json(test::read_fixture("microsoft/devicecode-response.json")));
  auto info = auth::request_device_code(*client, "my-app");
  ASSERT_TRUE(info.ok()) << info.error();
  auto raw = nlohmann::json::parse(test::read_fixture("microsoft/devicecode-response.json"));
  const nlohmann::ordered_json answer = json::to_value(*info);
  EXPECT_EQ(answer.dump(), nlohmann::ordered_json({{"deviceCode", raw["device_code"]},
                                                   {"userCode", "YZMYLD4K"},
                                                   {"verificationUri", "https://www.microsoft.com/link"},
                                                   {"expiresIn", 900},
                                                   {"interval", 5},
                                                   {"message", raw["message"]}})
                               .dump());
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].host, "login.microsoftonline.com");
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].body, "client_id=my-app&scope=XboxLive.signin+offline_access");
  EXPECT_EQ(requests[0].header("User-Agent"), "QuarnLauncher/0.2.0");
}

TEST_F(DeviceCodeRequest, IntervalMessageAndFaults) {
  const std::string base =
      R"("device_code":"D","user_code":"U","verification_uri":"https://v","expires_in":900)";
  struct Case {
    int status;
    std::string body;
    std::string expected;  // the answer's interval and message, or the error (a prefix)
  };
  const std::vector<Case> cases = {
      {200, "{" + base + "}", "5|"},
      {200, "{" + base + R"(,"interval":1,"message":"Hola"})", "3|Hola"},
      {200, "{" + base + R"(,"interval":0})", "3|"},
      {200, "{" + base + R"(,"interval":4})", "4|"},
      {200, R"({"device_code":"D","verification_uri":"https://v","expires_in":900})",
       "Respuesta Device Code inválida: missing field `user_code`"},
      {200, "{" + base + R"(,"interval":-1})", "Respuesta Device Code inválida: "},
      {400, "{\"error\":\"invalid_client\",\"x\":\"\xFF\"}",
       "Microsoft rechazó la solicitud de código de dispositivo (HTTP 400 Bad Request): "
       "{\"error\":\"invalid_client\",\"x\":\"\xEF\xBF\xBD\"}"},
  };
  for (const auto& c : cases) {
    auto r = test::FixtureResponse::json(c.body);
    r.status = c.status;
    server.add(kDeviceCodePath, r);
    auto info = auth::request_device_code(*client, "my-app");
    const std::string got = info.ok() ? std::to_string(info->interval) + "|" + info->message : info.error();
    EXPECT_EQ(got.rfind(c.expected, 0), 0u) << got;
  }
}

// The completion command with the chain and the keyring behind it.
class DeviceCommands : public test::ChainTest {
 protected:
  void SetUp() override {
    REQUIRE_TEST_KEYRING();
    ChainTest::SetUp();
    if (IsSkipped()) return;
    app = std::make_unique<test::EventRecorder>(data.path());
    app->set_network_overrides(overrides);
    states.manage(state);
    ::unsetenv("QUARN_MSA_CLIENT_ID");
  }
  void TearDown() override {
    if (!profile_id.empty()) (void)auth::delete_microsoft_tokens(profile_id);
  }

  Result<nlohmann::ordered_json> call(const std::string& name, nlohmann::json args) {
    framework::Invocation inv{name, std::move(args), app.get(), &states, "main"};
    if (name == "start_microsoft_device_login") return auth::cmd_start_microsoft_device_login(inv);
    return auth::cmd_complete_microsoft_device_login(inv);
  }

  test::TempDir data;
  std::unique_ptr<test::EventRecorder> app;
  framework::StateRegistry states;
  std::shared_ptr<auth::AuthState> state = std::make_shared<auth::AuthState>();
};

TEST_F(DeviceCommands, NoClientIdFailsBeforeAnyRequest) {
  for (const char* command : {"start_microsoft_device_login", "complete_microsoft_device_login"}) {
    auto answer =
        call(command, {{"clientId", "  "}, {"deviceCode", "D"}, {"interval", 5}, {"expiresIn", 900}});
    ASSERT_FALSE(answer.ok()) << command;
    EXPECT_EQ(answer.error().rfind("Falta el Client ID de Microsoft Azure (QUARN_MSA_CLIENT_ID).", 0), 0u);
  }
  EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(DeviceCommands, CompletionRecordsTheAccountAndAnEarlierCancelDoesNotStopIt) {
  serve_json(kTokenPath, ms_token);
  ::setenv("QUARN_MSA_CLIENT_ID", " env-app ", 1);
  state->device_login_cancel->store(true);  // meant for an earlier sign-in

  auto answer = call("complete_microsoft_device_login",
                     {{"deviceCode", "D"}, {"interval", 0}, {"expiresIn", 900}, {"clientId", nullptr}});
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ((*answer)["activeAccountId"], profile_id);
  EXPECT_EQ((*answer)["accounts"][0]["kind"], "microsoft");
  EXPECT_EQ(*answer, auth::accounts_store_to_json(*auth::load_accounts(*app)));

  auto tokens = auth::load_microsoft_tokens(profile_id);
  ASSERT_TRUE(tokens.ok()) << tokens.error();
  EXPECT_EQ(tokens->client_id, "env-app");
  EXPECT_EQ(tokens->auth_flow, "azure_device");
  EXPECT_EQ(tokens->ms_refresh_token, json_member(ms_token, "refresh_token"));
  EXPECT_EQ(tokens->mc_access_token, json_member(login, "access_token"));
  // Device-code tokens go to Xbox Live as "d=" tickets.
  ASSERT_FALSE(requests_to("/user/authenticate").empty());
  EXPECT_NE(requests_to("/user/authenticate")[0].body.find("\"RpsTicket\":\"d="), std::string::npos);
  EXPECT_NE(requests_to(kTokenPath)[0].body.find("client_id=env-app&"), std::string::npos);
}

}  // namespace

}  // namespace device_login_test
