/*
 * Checks how Microsoft session tokens are kept in the system keyring: the exact text stored, which
 * records can be read, and what happens when an entry or the keyring itself is missing. Tests
 * save, load and delete through the token store, and where the stored text matters they open the
 * same entry directly to read or write it. The entries outlive the process, so each test takes
 * fresh account ids and removes what it stored. The last part covers the removal of an account,
 * which has to delete its tokens and still succeed when that cannot be done.
 */
#include <gtest/gtest.h>

#include <variant>

#include "auth/account_commands.h"
#include "auth/accounts.h"
#include "auth/auth_state.h"
#include "auth/token_store.h"
#include "keyring_support.h"
#include "platform/credential_store.h"
#include "platform/uuid.h"
#include "support/event_recorder.h"
#include "support/temp_dir.h"

namespace token_store_test {

using namespace quarn;
using auth::MicrosoftTokens;

namespace {

// Account ids of their own per test: the tests may run in parallel against one keyring.
std::string fresh_account_id() {
  return "acct-" + platform::new_uuid_v4();
}

// Opens the entry the store itself uses for this account; service and user name must match the
// store's, or the tests would look at a different entry. std::get throws if opening gave a failure
// instead of an entry.
platform::CredentialEntry entry_for(const std::string& account_id) {
  return std::get<platform::CredentialEntry>(
      platform::CredentialEntry::open("zad.ezozeveradevo.rar", "msa_tokens_" + account_id));
}

// The suffix is in each token and in the client id, so a mix of two records shows up in a
// comparison.
MicrosoftTokens sample(std::string suffix) {
  return {"ms-access-" + suffix, "ms-refresh-" + suffix, "mc-access-" + suffix, 1700000000,
          "client-" + suffix,    "azure_device"};
}

}  // namespace

TEST(TokenStore, SavesOneLineReplacesAndLoads) {
  // Skips by returning from the function it is written in, so it stands in the test body and
  // before the first keyring call.
  REQUIRE_TEST_KEYRING();
  const std::string id = fresh_account_id();
  ASSERT_TRUE(auth::save_microsoft_tokens(id, sample("1")).ok());
  MicrosoftTokens second = sample("2");
  // Non-ASCII text, quotes, a backslash and a line break: the characters that JSON escaping could
  // get wrong. The line break must be stored as \n to keep the record on one line.
  second.ms_access_token = "ñ \"quoted\" \\ line\nbreak";
  // A second save under the same id replaces the first record; loading must show nothing of "1".
  ASSERT_TRUE(auth::save_microsoft_tokens(id, second).ok());

  auto loaded = auth::load_microsoft_tokens(id);
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_EQ(*loaded, second);

  // The entry's secret, read behind the store's back: one JSON line, members in order.
  auto raw = entry_for(id).get_password();
  // The read gives either the text or a failure; the failure's text is printed, and the test stops
  // before std::get could throw.
  ASSERT_TRUE(std::holds_alternative<std::string>(raw)) << std::get<platform::CredentialFailure>(raw).text;
  EXPECT_EQ(std::get<std::string>(raw),
            R"({"ms_access_token":"ñ \"quoted\" \\ line\nbreak","ms_refresh_token":"ms-refresh-2",)"
            R"("mc_access_token":"mc-access-2","expires_at":1700000000,"client_id":"client-2",)"
            R"("auth_flow":"azure_device"})");
  ASSERT_TRUE(auth::delete_microsoft_tokens(id).ok());
}

// Reading is lenient in two ways: a missing auth_flow gives an empty one, and unknown members are
// passed over. It is strict in the rest: a missing client_id, an expiry written as a string or a
// repeated member makes the record invalid.
TEST(TokenStore, RecordsAsOlderVersionsOrOthersLeftThem) {
  REQUIRE_TEST_KEYRING();
  struct Case {
    std::string secret;
    std::string expected;  // the auth_flow read, or the start of the error
    bool ok;
  } cases[] = {
      {R"({"ms_access_token":"a","ms_refresh_token":"r","mc_access_token":"m","expires_at":5,"client_id":"c"})",
       "", true},
      {R"({"ms_access_token":"a","ms_refresh_token":"r","mc_access_token":"m","expires_at":5,"client_id":"c",)"
       R"("auth_flow":"live_webview","extra":[1]})",
       "live_webview", true},
      {R"({"ms_access_token":"a","ms_refresh_token":"r","mc_access_token":"m","expires_at":5})",
       "Los tokens del llavero son inválidos: missing field `client_id`", false},
      {R"({"ms_access_token":"a","ms_refresh_token":"r","mc_access_token":"m","expires_at":"5","client_id":"c"})",
       "Los tokens del llavero son inválidos: invalid type", false},
      {R"({"ms_access_token":"a","ms_access_token":"b"})",
       "Los tokens del llavero son inválidos: duplicate field `ms_access_token`", false},
      {"not json", "Los tokens del llavero son inválidos: ", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.secret);
    const std::string id = fresh_account_id();
    // Written past the store, which would not produce such records. The call gives back a failure
    // if there is one, so false is the good outcome.
    ASSERT_FALSE(entry_for(id).set_password(c.secret));
    auto loaded = auth::load_microsoft_tokens(id);
    // Fatal, because the branches below read either the value or the error, according to what the
    // case expects.
    ASSERT_EQ(loaded.ok(), c.ok) << (loaded.ok() ? "" : loaded.error());
    if (c.ok) {
      EXPECT_EQ(loaded->auth_flow, c.expected);
    } else {
      EXPECT_EQ(loaded.error().rfind(c.expected, 0), 0u) << loaded.error();
    }
    ASSERT_TRUE(auth::delete_microsoft_tokens(id).ok());
  }
}

TEST(TokenStore, MissingEntries) {
  REQUIRE_TEST_KEYRING();
  const std::string id = fresh_account_id();
  EXPECT_EQ(auth::load_microsoft_tokens(id).error(),
            "No hay sesión Microsoft guardada en el llavero: No matching entry found in secure storage");
  // Deleting what is not there counts as success, so callers need not check first.
  EXPECT_TRUE(auth::delete_microsoft_tokens(id).ok());
  ASSERT_TRUE(auth::save_microsoft_tokens(id, sample("x")).ok());
  EXPECT_TRUE(auth::delete_microsoft_tokens(id).ok());
  // After a real deletion the entry is gone for the reader as well.
  EXPECT_FALSE(auth::load_microsoft_tokens(id).ok());
}

// Real Microsoft and Minecraft tokens run to several kilobytes together; the keyring takes them.
TEST(TokenStore, RealSizedTokensAreStored) {
  REQUIRE_TEST_KEYRING();
  const std::string id = fresh_account_id();
  // 2200 + 1500 + 1800 makes 5500 characters of tokens in one entry, before the JSON around them.
  MicrosoftTokens big{std::string(2200, 'a'), std::string(1500, 'r'), std::string(1800, 'm'), 1, "c",
                      "live_webview"};
  ASSERT_TRUE(auth::save_microsoft_tokens(id, big).ok());
  EXPECT_EQ(*auth::load_microsoft_tokens(id), big);
  ASSERT_TRUE(auth::delete_microsoft_tokens(id).ok());
}

TEST(TokenStore, RemovingAMicrosoftAccountDeletesItsTokens) {
  REQUIRE_TEST_KEYRING();
  test::TempDir dir;
  test::EventRecorder app(dir.path());
  framework::StateRegistry states;
  states.manage(std::make_shared<auth::AuthState>());
  const std::string ms_id = fresh_account_id();
  const std::string missing_id = fresh_account_id();  // a Microsoft account whose entry is already gone
  // The account to be removed is also the active one, so its removal has to choose another.
  ASSERT_TRUE(auth::save_accounts(app, {ms_id,
                                        {{"offline-1", "Steve", auth::AccountKind::Offline, 1},
                                         {ms_id, "Notch", auth::AccountKind::Microsoft, 2},
                                         {missing_id, "Jeb", auth::AccountKind::Microsoft, 3}}})
                  .ok());
  ASSERT_TRUE(auth::save_microsoft_tokens(ms_id, sample("m")).ok());

  framework::Invocation inv{"remove_account", {{"accountId", ms_id}}, &app, &states, "main"};
  auto answer = auth::cmd_remove_account(inv);
  ASSERT_TRUE(answer.ok()) << answer.error();
  // The choice falls on the first account left, "offline-1".
  EXPECT_EQ(answer->at("activeAccountId"), "offline-1");
  // The tokens went with the account, without a call to the store from here.
  EXPECT_FALSE(auth::load_microsoft_tokens(ms_id).ok());

  // This account never had an entry in this test; the missing tokens must not keep it from being
  // removed.
  inv.args = {{"accountId", missing_id}};
  answer = auth::cmd_remove_account(inv);
  ASSERT_TRUE(answer.ok()) << answer.error();
  // Three accounts less the two removed leaves the offline one.
  EXPECT_EQ(answer->at("accounts").size(), 1u);
}

// Without a reachable keyring: the token operations say so, and removing a Microsoft account
// still succeeds. A fresh process, so that no earlier bus connection is reused.
TEST(TokenStoreDeathTest, UnreachableKeyring) {
  // The threadsafe style starts the test program again for the statement under test, instead of
  // only forking the running one.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto run = [] {
    // The 1 overwrites an existing value. It has to be set before the first keyring call, which
    // would otherwise connect to the real bus.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quarn-no-bus", 1);
    unsetenv("DISPLAY");
    const std::string access = "Couldn't access platform secure storage: ";
    // The results are gathered in one flag, since the parent process sees only the exit code. Each
    // operation keeps its own opening, followed by the same platform error.
    bool ok = auth::save_microsoft_tokens("x", sample("1"))
                      .error()
                      .rfind("No se pudieron guardar los tokens en el llavero: " + access, 0) == 0 &&
              auth::load_microsoft_tokens("x").error().rfind(
                  "No hay sesión Microsoft guardada en el llavero: " + access, 0) == 0 &&
              auth::delete_microsoft_tokens("x").error().rfind(
                  "No se pudieron eliminar los tokens del llavero: " + access, 0) == 0;

    {
      // its own scope: std::exit runs no destructor of the function's objects, and the folder
      // must go before it
      test::TempDir dir;
      test::EventRecorder app(dir.path());
      framework::StateRegistry states;
      states.manage(std::make_shared<auth::AuthState>());
      // Accounts are stored in the data directory, so saving them works without a keyring.
      ok = ok && auth::save_accounts(app, {"ms", {{"ms", "Notch", auth::AccountKind::Microsoft, 2}}}).ok();
      framework::Invocation inv{"remove_account", {{"accountId", "ms"}}, &app, &states, "main"};
      auto answer = auth::cmd_remove_account(inv);
      // With the only account gone the list is empty and the active id is null, not an empty text.
      ok = ok && answer.ok() && answer->at("accounts").empty() && answer->at("activeAccountId").is_null();
    }
    std::exit(ok ? 0 : 1);
  };
  // A code of 1 from any failed check, or a crash, fails the test; the empty pattern accepts any
  // error output.
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
}

}  // namespace token_store_test
