// Runs against the real Secret Service: scripts/with-keyring starts a private session bus
// with a throwaway, unlocked GNOME keyring and marks it with QUARN_TEST_KEYRING.
#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <cstdlib>

#include "platform/credential_store.h"
#include "platform/uuid.h"

namespace credential_store_test {

using namespace quarn;
using platform::CredentialEntry;
using platform::CredentialFailure;

namespace {

bool test_keyring_present() {
  return std::getenv("QUARN_TEST_KEYRING") != nullptr;
}

#define REQUIRE_TEST_KEYRING() \
  if (!test_keyring_present()) \
  GTEST_SKIP() << "no throwaway keyring: run through scripts/with-keyring (never the user's own)"

// A service name of its own per test, so tests never see each other's items.
std::string fresh_service() {
  return "quarn.test." + platform::new_uuid_v4();
}

CredentialEntry open_entry(const std::string& service, const std::string& user) {
  auto opened = CredentialEntry::open(service, user);
  if (auto* f = std::get_if<CredentialFailure>(&opened)) ADD_FAILURE() << f->text;
  return std::get<CredentialEntry>(opened);
}

// Stores raw bytes under our schema's attributes, bypassing the product code.
void store_raw(const std::string& service, const std::string& user, std::string_view bytes,
               const char* collection) {
  static const SecretSchema schema = {"zad.ezozeveradevo.rar.Credential",
                                      SECRET_SCHEMA_NONE,
                                      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                      0,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr};
  GHashTable* attrs = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(attrs, const_cast<char*>("service"), const_cast<char*>(service.c_str()));
  g_hash_table_insert(attrs, const_cast<char*>("user"), const_cast<char*>(user.c_str()));
  SecretValue* value =
      secret_value_new(bytes.data(), static_cast<gssize>(bytes.size()), "application/octet-stream");
  GError* error = nullptr;
  secret_service_store_sync(nullptr, &schema, attrs, collection, "raw", value, nullptr, &error);
  secret_value_unref(value);
  g_hash_table_unref(attrs);
  if (error) {
    ADD_FAILURE() << error->message;
    g_error_free(error);
  }
}

}  // namespace

TEST(CredentialStore, StoresReplacesReadsAndDeletes) {
  REQUIRE_TEST_KEYRING();
  const std::string service = fresh_service();
  auto entry = open_entry(service, "msa_tokens_abc");

  ASSERT_FALSE(entry.set_password("first")) << "store";
  ASSERT_FALSE(entry.set_password("second línea ñ")) << "replace";
  auto read = entry.get_password();
  ASSERT_TRUE(std::holds_alternative<std::string>(read)) << std::get<CredentialFailure>(read).text;
  EXPECT_EQ(std::get<std::string>(read), "second línea ñ");  // one item: a second one would be ambiguous

  // Another user under the same service is a different entry.
  auto other = open_entry(service, "msa_tokens_abd");
  auto missing = other.get_password();
  ASSERT_TRUE(std::holds_alternative<CredentialFailure>(missing));
  EXPECT_EQ(std::get<CredentialFailure>(missing).kind, CredentialFailure::Kind::NoEntry);
  EXPECT_EQ(std::get<CredentialFailure>(missing).text, "No matching entry found in secure storage");

  ASSERT_FALSE(entry.delete_credential());
  auto gone = entry.get_password();
  ASSERT_TRUE(std::holds_alternative<CredentialFailure>(gone));
  EXPECT_EQ(std::get<CredentialFailure>(gone).kind, CredentialFailure::Kind::NoEntry);
  auto again = entry.delete_credential();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->kind, CredentialFailure::Kind::NoEntry);
}

TEST(CredentialStore, RefusesEmptyAndCutNames) {
  using namespace std::string_literals;
  // A NUL inside a name would cut it short and address another entry ("msa_tokens_a").
  for (auto [service, user] : {std::pair{""s, "u"s}, std::pair{"s"s, ""s},
                               std::pair{"s"s, "msa_tokens_a\0b"s}, std::pair{"s\0t"s, "u"s}}) {
    auto opened = CredentialEntry::open(service, user);
    ASSERT_TRUE(std::holds_alternative<CredentialFailure>(opened));
    EXPECT_EQ(std::get<CredentialFailure>(opened).kind, CredentialFailure::Kind::Invalid);
  }
}

TEST(CredentialStore, SecretThatIsNotTextIsReportedAsSuch) {
  REQUIRE_TEST_KEYRING();
  const std::string service = fresh_service();
  store_raw(service, "u", std::string("\xff\xfe\x00x", 4), SECRET_COLLECTION_DEFAULT);
  auto read = open_entry(service, "u").get_password();
  ASSERT_TRUE(std::holds_alternative<CredentialFailure>(read));
  EXPECT_EQ(std::get<CredentialFailure>(read).kind, CredentialFailure::Kind::BadEncoding);
  EXPECT_EQ(std::get<CredentialFailure>(read).text, "Data is not UTF-8 encoded");
}

// An entry kept outside the default collection (left there by an earlier default) is
// replaced in place: a second item would make every later read ambiguous.
TEST(CredentialStore, ReplacesAnEntryOutsideTheDefaultCollection) {
  REQUIRE_TEST_KEYRING();
  const std::string service = fresh_service();
  store_raw(service, "u", "old", SECRET_COLLECTION_SESSION);
  auto entry = open_entry(service, "u");
  ASSERT_FALSE(entry.set_password("new"));
  auto read = entry.get_password();
  ASSERT_TRUE(std::holds_alternative<std::string>(read)) << std::get<CredentialFailure>(read).text;
  EXPECT_EQ(std::get<std::string>(read), "new");
  ASSERT_FALSE(entry.delete_credential());

  // With two items already there, which one to replace is unknown: the save says so.
  store_raw(service, "u", "one", SECRET_COLLECTION_DEFAULT);
  store_raw(service, "u", "two", SECRET_COLLECTION_SESSION);
  auto refused = entry.set_password("three");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->kind, CredentialFailure::Kind::Ambiguous);
  ASSERT_FALSE(entry.delete_credential());
}

TEST(CredentialStore, TwoItemsForOneEntryAreAmbiguousAndDeleteRemovesBoth) {
  REQUIRE_TEST_KEYRING();
  const std::string service = fresh_service();
  store_raw(service, "u", "one", SECRET_COLLECTION_DEFAULT);
  store_raw(service, "u", "two", SECRET_COLLECTION_SESSION);
  auto entry = open_entry(service, "u");
  auto read = entry.get_password();
  ASSERT_TRUE(std::holds_alternative<CredentialFailure>(read));
  EXPECT_EQ(std::get<CredentialFailure>(read).kind, CredentialFailure::Kind::Ambiguous);
  EXPECT_EQ(std::get<CredentialFailure>(read).text.rfind("Entry is matched by 2 credentials: ", 0), 0u)
      << std::get<CredentialFailure>(read).text;

  ASSERT_FALSE(entry.delete_credential());
  auto gone = entry.get_password();
  ASSERT_TRUE(std::holds_alternative<CredentialFailure>(gone));
  EXPECT_EQ(std::get<CredentialFailure>(gone).kind, CredentialFailure::Kind::NoEntry);
}

// Without a reachable session bus every operation fails as "cannot access", and nothing
// is written anywhere else. Runs in a fresh process so that no bus connection is cached.
TEST(CredentialStoreDeathTest, NoSessionBusMeansNoAccess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto unreachable = [] {
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quarn-no-bus", 1);
    unsetenv("DISPLAY");
    auto entry = std::get<CredentialEntry>(CredentialEntry::open("quarn.test.nobus", "u"));
    const std::string prefix = "Couldn't access platform secure storage: ";
    auto set = entry.set_password("x");
    auto get = entry.get_password();
    auto del = entry.delete_credential();
    bool all = set && set->kind == CredentialFailure::Kind::NoStorageAccess &&
               set->text.rfind(prefix, 0) == 0 && std::holds_alternative<CredentialFailure>(get) &&
               std::get<CredentialFailure>(get).kind == CredentialFailure::Kind::NoStorageAccess && del &&
               del->kind == CredentialFailure::Kind::NoStorageAccess;
    std::exit(all ? 0 : 1);
  };
  EXPECT_EXIT(unreachable(), ::testing::ExitedWithCode(0), "");
}

}  // namespace credential_store_test
