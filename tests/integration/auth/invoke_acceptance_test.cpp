// The accounts commands through the real dispatcher, as a user or reviewer runs them with
// quarn-invoke: an offline account, then a Microsoft session renewed against the fixture
// server, and a device-code sign-in; after them the tokens are in the keyring and nowhere in the
// data directory.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "auth/token_store.h"
#include "chain_fixture.h"
#include "support/invoke_tool.h"

namespace invoke_acceptance_test {

using namespace quarn;

namespace {

// Runs the tool several times against one data directory and one fixture server. What a later
// command sees of an earlier one has passed through the disk or the keyring, which is what these
// tests are about.
class InvokeAcceptance : public test::ChainTest {
 protected:
  // The two conditions are checked before the base class sets anything up. GTEST_SKIP only leaves
  // the function it stands in, so a skip inside the base SetUp has to be noticed here through
  // IsSkipped().
  void SetUp() override {
    if (std::getenv("QUARN_TEST_KEYRING") == nullptr)
      GTEST_SKIP() << "no throwaway keyring: run through scripts/with-keyring (never the user's own)";
    if (!std::filesystem::exists(invoke_path()))
      GTEST_SKIP() << "quarn-invoke is not built (" << invoke_path() << ")";
    ChainTest::SetUp();
    if (IsSkipped()) return;
    // Added to the routes of the identity chain: the token endpoint serves both the renewal and
    // the device-code poll.
    serve_json("/consumers/oauth2/v2.0/token", ms_token);
    serve_json("/consumers/oauth2/v2.0/devicecode", test::read_fixture("microsoft/devicecode-response.json"));
  }
  // Runs after a skipped SetUp too; an empty profile id then means there is no entry to remove.
  // The result is ignored, as a test may have stored nothing.
  void TearDown() override {
    if (!profile_id.empty()) (void)auth::delete_microsoft_tokens(profile_id);
  }

  static std::filesystem::path invoke_path() { return test::quarn_invoke_path(); }

  // Runs quarn-invoke and answers the last line it printed (the command's answer).
  std::string invoke(const std::string& command, const std::string& args) {
    // The options come first, then the command and its JSON arguments. The CA file lets the tool
    // accept the fixture server's certificate for the real host names.
    std::vector<std::string> argv = {"--data-dir", data.path().string(), "--ca-file",
                                     server.ca_file().string()};
    for (const char* host : {"login.microsoftonline.com", "user.auth.xboxlive.com", "xsts.auth.xboxlive.com",
                             "api.minecraftservices.com"}) {
      // One redirection for each host, so that no request of the sign-in leaves for the real
      // service.
      argv.push_back("--connect-to");
      argv.push_back(server.connect_to(host));
    }
    argv.push_back(command);
    argv.push_back(args);
    return test::run_quarn_invoke(argv).answer();
  }

  // Searches the raw bytes of each regular file under the data directory. All three tokens must be
  // non-empty: an empty text is found at position 0 of any file and would fail the check.
  void expect_no_secret_on_disk(const auth::MicrosoftTokens& saved) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(data.path())) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::stringstream ss;
      ss << in.rdbuf();
      for (const std::string& secret : {saved.mc_access_token, saved.ms_access_token, saved.ms_refresh_token})
        EXPECT_EQ(ss.str().find(secret), std::string::npos) << entry.path();
    }
  }

  test::TempDir data;
};

TEST_F(InvokeAcceptance, OfflineAccountThenRenewedSessionKeepsSecretsInTheKeyring) {
  // The blanks around the name are there on purpose: the stored name must come back without them.
  auto created = nlohmann::json::parse(invoke("create_offline_account", R"({"username":" Steve "})"));
  auto listed = nlohmann::json::parse(invoke("list_accounts", "{}"));
  // The creating command answers with the whole account store, the same one a later listing reads.
  EXPECT_EQ(created, listed);
  ASSERT_EQ(listed["accounts"].size(), 1u);
  EXPECT_EQ(listed["accounts"][0]["username"], "Steve");
  EXPECT_EQ(listed["activeAccountId"], listed["accounts"][0]["id"]);

  // An expired session in the keyring; the renewal goes through the fixture server.
  ASSERT_TRUE(auth::save_microsoft_tokens(
                  profile_id, {"OLD-ACCESS", "OLD-REFRESH", "OLD-MC", 1, "my-client", "azure_device"})
                  .ok());
  // The stored expiry of 1 is one second after the Unix epoch, so the session is long expired and
  // the command has to renew it.
  EXPECT_EQ(invoke("refresh_account_session", R"({"accountId":")" + profile_id + R"("})"), "true");
  auto saved = auth::load_microsoft_tokens(profile_id);
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(saved->mc_access_token, json_member(login, "access_token"));
  // One renewal and four chain requests. The log was not cleared before, so this also shows that
  // the two offline commands sent none.
  EXPECT_EQ(server.requests().size(), 5u);

  // Nothing of the secrets in any file of the data directory.
  expect_no_secret_on_disk(*saved);
}

// The two halves of the sign-in run as separate commands, and the caller carries the device code
// from one to the other.
TEST_F(InvokeAcceptance, DeviceCodePairSignsInAndKeepsSecretsInTheKeyring) {
  auto offline = nlohmann::json::parse(invoke("create_offline_account", R"({"username":"Steve"})"));
  auto info = nlohmann::json::parse(invoke("start_microsoft_device_login", R"({"clientId":" my-app "})"));
  EXPECT_EQ(info["userCode"], "YZMYLD4K");
  EXPECT_EQ(info["verificationUri"], "https://www.microsoft.com/link");
  EXPECT_EQ(info["interval"], 5);

  // Numbers and code are passed on as the first command gave them; the client id is added without
  // the blanks it was first typed with.
  nlohmann::json complete = {{"deviceCode", info["deviceCode"]},
                             {"interval", info["interval"]},
                             {"expiresIn", info["expiresIn"]},
                             {"clientId", "my-app"}};
  auto store = nlohmann::json::parse(invoke("complete_microsoft_device_login", complete.dump()));
  // Stops here if the answer has no accounts, printing it instead of failing on the lines below.
  ASSERT_TRUE(store.contains("accounts")) << store;
  EXPECT_EQ(store, nlohmann::json::parse(invoke("list_accounts", "{}")));
  ASSERT_EQ(store["accounts"].size(), 2u);
  // The earlier offline account stays first and unchanged; the new one is appended and becomes the
  // active one.
  EXPECT_EQ(store["accounts"][0], offline["accounts"][0]);
  EXPECT_EQ(store["accounts"][1]["id"], profile_id);
  EXPECT_EQ(store["accounts"][1]["kind"], "microsoft");
  EXPECT_EQ(store["activeAccountId"], profile_id);

  auto saved = auth::load_microsoft_tokens(profile_id);
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(saved->client_id, "my-app");
  EXPECT_EQ(saved->auth_flow, "azure_device");
  EXPECT_EQ(saved->mc_access_token, json_member(login, "access_token"));
  const auto polls = requests_to("/consumers/oauth2/v2.0/token");
  // The token endpoint grants the tokens at once, so a single poll is enough and a second would be
  // superfluous.
  ASSERT_EQ(polls.size(), 1u);
  EXPECT_NE(polls[0].body.find("device_code=" + info["deviceCode"].get<std::string>()), std::string::npos);
  expect_no_secret_on_disk(*saved);
}

}  // namespace

}  // namespace invoke_acceptance_test
