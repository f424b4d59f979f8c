// Where the CurseForge key comes from, and the keyring entry the user's key lives in, against a
// real Secret Service (the throwaway keyring of scripts/with-keyring).
#include <gtest/gtest.h>

#include "curseforge/api_key.h"
#include "integration/auth/keyring_support.h"
#include "platform/credential_store.h"
#include "support/scoped_env.h"

namespace api_key_test {

using namespace quarn;
using namespace quarn::curseforge;

namespace {

// Empties the keyring entry before and after each test, so no test sees a key saved by another.
// Deleting an absent key succeeds, so SetUp also passes on an empty keyring.
class CurseForgeKey : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(delete_curseforge_api_key().ok()); }
  void TearDown() override { (void)delete_curseforge_api_key(); }
};

// Both sources are set at first and the stored key wins; once it is deleted the environment
// answers. Each value carries blanks around it and comes back trimmed.
TEST_F(CurseForgeKey, SourcesInOrderStoredThenEnvironmentThenNone) {
  REQUIRE_TEST_KEYRING();
  test::ScopedEnv env(kApiKeyEnvironmentVariable, "  environment-key-0123456789 \n");
  ASSERT_TRUE(save_curseforge_api_key("  stored-key-0123456789abcdef \n").ok());
  EXPECT_EQ(read_stored_curseforge_key(), "stored-key-0123456789abcdef");
  EXPECT_EQ(resolve_curseforge_api_key().value(), "stored-key-0123456789abcdef");

  ASSERT_TRUE(delete_curseforge_api_key().ok());
  EXPECT_FALSE(read_stored_curseforge_key());
  EXPECT_EQ(resolve_curseforge_api_key().value(), "environment-key-0123456789");

  // From here on no source is left but the build, whose key would answer in place of the expected
  // error.
  if (!build_curseforge_key().empty()) GTEST_SKIP() << "this build was given a CurseForge key";
  {
    // Nothing remains after trimming, so the variable counts as unset.
    test::ScopedEnv blank(kApiKeyEnvironmentVariable, " \t ");
    EXPECT_EQ(resolve_curseforge_api_key().error(), kMissingApiKey);
  }
  {
    // The bytes 0xff and 0xfe never occur in UTF-8. Such a value is treated as no key at all, with
    // the same error as an unset variable.
    test::ScopedEnv not_utf8(kApiKeyEnvironmentVariable, "\xff\xfe-not-text-0123456789");
    EXPECT_EQ(resolve_curseforge_api_key().error(), kMissingApiKey);
  }
  test::ScopedEnv none(kApiKeyEnvironmentVariable, std::nullopt);
  EXPECT_EQ(resolve_curseforge_api_key().error(), kMissingApiKey);
}

// A stored entry that trims to nothing must not hide a usable key in the environment.
TEST_F(CurseForgeKey, AStoredKeyOfBlanksGivesWayToTheEnvironment) {
  REQUIRE_TEST_KEYRING();
  // Written past the save command's checks, as another program could.
  auto entry = platform::CredentialEntry::open(std::string(kKeyringService), std::string(kKeyringUser));
  // std::get throws if opening gave the other alternative, which fails the test here. The result
  // of set_password is false when the write succeeded.
  ASSERT_FALSE(std::get<platform::CredentialEntry>(entry).set_password("   "));
  test::ScopedEnv env(kApiKeyEnvironmentVariable, "environment-key-0123456789");
  EXPECT_EQ(resolve_curseforge_api_key().value(), "environment-key-0123456789");
}

// The limits are tried on both sides: 15 and 257 bytes are refused, 16 and 256 accepted. The keys
// with an inner line break are 18 bytes long, within the range, so it is the break that refuses
// them; a line break cannot stand in an HTTP header value.
TEST_F(CurseForgeKey, SaveAcceptsSixteenToTwoHundredFiftySixBytes) {
  REQUIRE_TEST_KEYRING();
  const std::string invalid = "La API Key de CurseForge tiene un formato inválido.";
  const std::vector<std::pair<std::string, bool>> cases = {
      {std::string(15, 'k'), false},
      {std::string(16, 'k'), true},
      {std::string(256, 'k'), true},
      {std::string(257, 'k'), false},
      {"  " + std::string(15, 'k') + "  ", false},  // measured after trimming
      {"abcdefgh\nijklmnopq", false},
      {"abcdefgh\rijklmnopq", false},
      {"ñññññññññññññññ", true},  // 15 characters, 30 bytes
      {"", false},
  };
  for (const auto& [key, accepted] : cases) {
    SCOPED_TRACE(key);
    // Starting from an empty entry lets a refused case show that nothing was written, instead of
    // finding the key of the case before.
    ASSERT_TRUE(delete_curseforge_api_key().ok());
    auto saved = save_curseforge_api_key(key);
    if (accepted) {
      ASSERT_TRUE(saved.ok()) << saved.error();
      // The accepted keys have no blanks around them, so the stored text equals the input.
      EXPECT_EQ(read_stored_curseforge_key(), key);
    } else {
      EXPECT_EQ(saved.error(), invalid);
      EXPECT_FALSE(read_stored_curseforge_key());
    }
  }
  // A refused key leaves the stored one as it was.
  ASSERT_TRUE(save_curseforge_api_key("first-key-0123456789").ok());
  EXPECT_FALSE(save_curseforge_api_key("short").ok());
  EXPECT_EQ(read_stored_curseforge_key(), "first-key-0123456789");
  ASSERT_TRUE(save_curseforge_api_key("second-key-0123456789").ok());
  // A second save replaces the first key without a delete in between.
  EXPECT_EQ(read_stored_curseforge_key(), "second-key-0123456789");
}

// The second call surely finds no entry, and still reports success.
TEST_F(CurseForgeKey, DeletingNothingIsSuccess) {
  REQUIRE_TEST_KEYRING();
  EXPECT_TRUE(delete_curseforge_api_key().ok());
  EXPECT_TRUE(delete_curseforge_api_key().ok());
}

}  // namespace

}  // namespace api_key_test
