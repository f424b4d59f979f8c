/*
 * Runs the account commands by name, with JSON arguments, against an accounts.json in a temporary
 * directory. The fixture turns a name into a direct handler call and hands back the handler's
 * Result, and its helpers read the list through that same path. The file carries the state from
 * one call to the next, so the order of calls within a test matters. States that the commands
 * would refuse to create are written through the store functions or as raw text, and refusals are
 * checked by comparing the file before and after.
 */
#include <gtest/gtest.h>

#include <thread>

#include "auth/account_commands.h"
#include "auth/accounts.h"
#include "auth/auth_state.h"
#include "platform/atomic_file.h"
#include "platform/uuid.h"
#include "support/event_recorder.h"
#include "support/fifo.h"
#include "support/temp_dir.h"

namespace account_commands_test {

using namespace quarn;
using Json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

class AccountCommands : public ::testing::Test {
 protected:
  // dir is declared before app and so is constructed first, which this use of dir.path() depends
  // on. The AuthState is registered here so that it is in place before the first command runs.
  AccountCommands() : app(dir.path()) { states.manage(std::make_shared<auth::AuthState>()); }

  // Every Invocation points at the fixture's own app and states, so the calls of one test share a
  // directory and a registry. An unknown name records a test failure as well as returning an
  // error, so a misspelt command can't pass for a refused one.
  Result<Json> call(const std::string& name, Json args = Json::object()) {
    framework::Invocation inv{name, std::move(args), &app, &states, "main"};
    if (name == "list_accounts") return auth::cmd_list_accounts(inv);
    if (name == "get_active_account") return auth::cmd_get_active_account(inv);
    if (name == "set_active_account") return auth::cmd_set_active_account(inv);
    if (name == "create_offline_account") return auth::cmd_create_offline_account(inv);
    if (name == "remove_account") return auth::cmd_remove_account(inv);
    ADD_FAILURE() << name;
    return fail("?");
  }

  // Returns the id of the last listed account, which is the new one because creation appends. A
  // failure is recorded without ending the test, and the caller then gets an empty id.
  std::string create(const std::string& name) {
    auto r = call("create_offline_account", {{"username", name}});
    EXPECT_TRUE(r.ok()) << r.error();
    return r.ok() ? r->at("accounts").back().at("id").get<std::string>() : "";
  }

  std::vector<std::string> names() {
    std::vector<std::string> out;
    // The Result is kept in a variable because a loop straight over a member of the temporary
    // would, before C++23, read destroyed JSON. It is used unchecked, so callers need a readable
    // file.
    auto listed = call("list_accounts");
    for (const auto& a : listed->at("accounts")) out.push_back(a.at("username"));
    return out;
  }

  Json active() { return call("list_accounts")->at("activeAccountId"); }

  test::TempDir dir;
  test::EventRecorder app;
  framework::StateRegistry states;
};

TEST(OfflineUsername, LengthAndCharacterRules) {
  const std::string length = "El nombre de jugador debe tener entre 3 y 16 caracteres.";
  const std::string chars = "El nombre de jugador solo puede contener letras, números y guiones bajos.";
  // Trimming comes before counting: "  ab  " has six characters but is judged on two. The length
  // is counted in bytes and checked before the characters, so nine ñ, at 18 bytes, get the length
  // text although the character rule would refuse them too. The inputs of 16 and 17 letters sit on
  // either side of the upper limit.
  struct Case {
    std::string input;
    std::string expected;  // the accepted name, or the error text
    bool ok;
  } cases[] = {
      {" Steve ", "Steve", true},
      {"\t\u00A0Steve\u3000\n", "Steve", true},  // Unicode white space is trimmed too
      {"abc", "abc", true},
      {"A_b_1234567890_z", "A_b_1234567890_z", true},
      {"ab", length, false},
      {"  ab  ", length, false},
      {"abcdefghijklmnopq", length, false},
      {"", length, false},
      {"Ste ve", chars, false},
      {"Steve!", chars, false},
      {"ñññññññ", chars, false},      // 14 bytes: passes the length, fails the characters
      {"ññññññññ", chars, false},     // 16 bytes
      {"ñññññññññ", length, false},   // 18 bytes
      {"Ste\u200Bve", chars, false},  // a zero-width space is not white space
  };
  for (const auto& c : cases) {
    auto r = auth::validate_offline_username(c.input);
    EXPECT_EQ(r.ok(), c.ok) << c.input;
    EXPECT_EQ(r.ok() ? *r : r.error(), c.expected) << c.input;
  }
}

TEST_F(AccountCommands, FreshInstallationListsNothingAndCreatesNoFile) {
  auto listed = call("list_accounts");
  ASSERT_TRUE(listed.ok()) << listed.error();
  EXPECT_EQ(*listed, Json::parse(R"({"activeAccountId":null,"accounts":[]})"));
  EXPECT_EQ(*call("get_active_account"), Json(nullptr));
  EXPECT_FALSE(std::filesystem::exists(dir / "accounts.json"));
}

TEST_F(AccountCommands, CreateTrimsAppendsAndActivates) {
  auto r = call("create_offline_account", {{"username", " Steve "}});
  ASSERT_TRUE(r.ok()) << r.error();
  const auto& acc = r->at("accounts").at(0);
  EXPECT_EQ(acc.at("username"), "Steve");
  EXPECT_EQ(acc.at("kind"), "offline");
  EXPECT_TRUE(platform::is_canonical_uuid(acc.at("id").get<std::string>()));
  EXPECT_EQ(r->at("activeAccountId"), acc.at("id"));
  EXPECT_GT(acc.at("createdAt").get<std::int64_t>(), 1600000000000);
  // The answer is what the file now holds.
  EXPECT_EQ(*r, *call("list_accounts"));

  std::string alex = create("Alex");
  ASSERT_TRUE(call("set_active_account", {{"accountId", r->at("activeAccountId")}}).ok());
  std::string zuri = create("Zuri");
  EXPECT_EQ(names(), (std::vector<std::string>{"Steve", "Alex", "Zuri"}));
  EXPECT_EQ(active(), zuri);  // a new account is always the active one
  (void)alex;
}

TEST_F(AccountCommands, RulesThatLeaveTheFileAlone) {
  std::string steve_id = create("Steve");
  // A Microsoft account's name counts for uniqueness too.
  auto store = *auth::load_accounts(app);
  store.accounts.push_back({"e7d501015f383003a85959995366a06a", "Notch", auth::AccountKind::Microsoft, 1000});
  ASSERT_TRUE(auth::save_accounts(app, store).ok());
  const auto before = platform::read_file(dir / "accounts.json");

  // Names are compared after trimming and without regard to case, and the message quotes the
  // trimmed name as typed: " STEVE " collides with Steve and is reported as «STEVE». Ids get no
  // such leniency, so a stored id in capitals, or Steve's id with a space added, matches nothing.
  struct Case {
    std::string command;
    Json args;
    std::string error;
  } cases[] = {
      {"create_offline_account", {{"username", "steve"}}, "Ya existe una cuenta con el nombre «steve»."},
      {"create_offline_account", {{"username", " STEVE "}}, "Ya existe una cuenta con el nombre «STEVE»."},
      {"create_offline_account", {{"username", "nOTCH"}}, "Ya existe una cuenta con el nombre «nOTCH»."},
      {"create_offline_account",
       {{"username", "No"}},
       "El nombre de jugador debe tener entre 3 y 16 caracteres."},
      {"set_active_account",
       {{"accountId", "E7D501015F383003A85959995366A06A"}},
       "La cuenta seleccionada no existe."},
      {"set_active_account", {{"accountId", ""}}, "La cuenta seleccionada no existe."},
      {"remove_account", {{"accountId", steve_id + " "}}, "La cuenta no existe."},
      {"remove_account", {{"accountId", "nobody"}}, "La cuenta no existe."},
  };
  for (const auto& c : cases) {
    auto r = call(c.command, c.args);
    ASSERT_FALSE(r.ok()) << c.command << " " << c.args.dump();
    EXPECT_EQ(r.error(), c.error);
    EXPECT_EQ(platform::read_file(dir / "accounts.json"), before);
  }
  // A missing argument is the framework's argument error.
  auto missing = call("set_active_account");
  // With position 0, rfind can match only at the very start, so 0 means that the text begins with
  // this prefix, while whatever follows it is left open.
  EXPECT_EQ(missing.error().rfind("invalid args `accountId` for command `set_active_account`", 0), 0u)
      << missing.error();
}

TEST_F(AccountCommands, InvalidNameNeverTouchesACorruptFile) {
  platform::write_file_atomic(dir / "accounts.json", "{}", "x.tmp");
  // The name is checked before the file is read, so a one-letter name gets the length text even
  // here. A valid name gets as far as the file and reports its missing member.
  EXPECT_EQ(call("create_offline_account", {{"username", "x"}}).error(),
            "El nombre de jugador debe tener entre 3 y 16 caracteres.");
  auto r = call("create_offline_account", {{"username", "Valid"}});
  EXPECT_EQ(r.error().rfind("El archivo accounts.json está corrupto: missing field `accounts`", 0), 0u)
      << r.error();
  EXPECT_EQ(platform::read_file(dir / "accounts.json"), "{}");
}

// What a careless user or another program can leave as accounts.json: every command answers at
// once with the read or corruption text and leaves the file as it found it.
TEST_F(AccountCommands, HostileFilesAreRefusedAndLeftAlone) {
  const std::string corrupt = "El archivo accounts.json está corrupto: ";
  struct Case {
    const char* label;
    std::optional<std::string> text;  // nothing: a FIFO
    std::string error_prefix;
  } cases[] = {
      {"a FIFO", std::nullopt, "No se pudo leer accounts.json: no es un archivo normal"},
      {"an array at the top", "[null,[]]", corrupt + "invalid type: sequence, expected struct AccountsStore"},
      {"an account as an array", R"({"accounts":[["a","Alex","offline",1]]})",
       corrupt + "invalid type: sequence, expected struct Account"},
  };
  const fs::path file = dir / "accounts.json";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove(file);
    if (c.text)
      platform::write_file_atomic(file, *c.text, "x.tmp");
    else
      test::make_fifo(file);
    for (const char* command :
         {"list_accounts", "get_active_account", "create_offline_account", "remove_account"}) {
      Json args = {{"username", "Steve"}, {"accountId", "a"}};
      // Opening a FIFO for reading can block until a writer opens the other end, so the call goes
      // through a helper that is told the path, lest a command that opens it hang the test.
      auto r = test::without_waiting_on(file, [&] { return call(command, args); });
      ASSERT_FALSE(r.ok()) << command;
      EXPECT_EQ(r.error().rfind(c.error_prefix, 0), 0u) << command << ": " << r.error();
    }
    if (c.text)
      EXPECT_EQ(platform::read_file(file), *c.text);
    else
      EXPECT_TRUE(fs::is_fifo(file));
    // A single entry means that no temporary or backup file was left beside accounts.json.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 1);
  }
}

TEST_F(AccountCommands, ActiveAccountFallsBack) {
  std::string a = create("Aaa");
  std::string b = create("Bbb");
  std::string c = create("Ccc");

  // Active id pointing nowhere, or none: get_active_account answers the first account.
  auto store = *auth::load_accounts(app);
  // This goes through the store because set_active_account refuses an id that no account has.
  store.activeAccountId = "gone";
  ASSERT_TRUE(auth::save_accounts(app, store).ok());
  EXPECT_EQ(call("get_active_account")->at("id"), a);
  store.activeAccountId.reset();
  ASSERT_TRUE(auth::save_accounts(app, store).ok());
  EXPECT_EQ(call("get_active_account")->at("id"), a);
  // The fallback is worked out for the answer and not stored, so the file still holds null.
  EXPECT_EQ(active(), Json(nullptr));  // reading changes nothing

  ASSERT_TRUE(call("set_active_account", {{"accountId", b}}).ok());
  EXPECT_EQ(call("get_active_account")->at("id"), b);

  // Removing an account that is not active keeps the active id.
  auto removed = call("remove_account", {{"accountId", c}});
  ASSERT_TRUE(removed.ok()) << removed.error();
  EXPECT_EQ(removed->at("activeAccountId"), b);
  // Removing the active one makes the first remaining account active.
  removed = call("remove_account", {{"accountId", b}});
  EXPECT_EQ(removed->at("activeAccountId"), a);
  // Removing the last one leaves an empty list and no active id, in the file too.
  removed = call("remove_account", {{"accountId", a}});
  EXPECT_EQ(*removed, Json::parse(R"({"activeAccountId":null,"accounts":[]})"));
  EXPECT_EQ(platform::read_file(dir / "accounts.json"),
            "{\n  \"activeAccountId\": null,\n  \"accounts\": []\n}");
}

TEST_F(AccountCommands, RemoveTakesEveryAccountWithThatId) {
  // The duplicate id is also the active one, and its two accounts surround the kept one. Removal
  // has to go on past the first match and then move the active id to "keep".
  auth::AccountsStore store{"dup",
                            {{"dup", "One", auth::AccountKind::Offline, 1},
                             {"keep", "Keep", auth::AccountKind::Offline, 2},
                             {"dup", "Two", auth::AccountKind::Offline, 3}}};
  ASSERT_TRUE(auth::save_accounts(app, store).ok());
  auto r = call("remove_account", {{"accountId", "dup"}});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(names(), std::vector<std::string>{"Keep"});
  EXPECT_EQ(active(), "keep");
}

// Creating an account reads the list, appends to it and saves it. If two threads mixed these
// steps, both could start from the same list and the later save would drop the other's account,
// leaving fewer than eight names.
TEST_F(AccountCommands, ConcurrentCreationsLoseNothing) {
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([this, i] {
      EXPECT_TRUE(call("create_offline_account", {{"username", "Player" + std::to_string(i)}}).ok());
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(names().size(), 8u);
}

}  // namespace

}  // namespace account_commands_test
