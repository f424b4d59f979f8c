// The skin commands through the real dispatcher, as a user or reviewer runs them with
// quarn-invoke: a skin imported and listed, applied to an offline account and uploaded for a
// Microsoft account to the fixture server.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "auth/accounts.h"
#include "auth/token_store.h"
#include "framework/app_handle.h"
#include "keyring_support.h"
#include "platform/atomic_file.h"
#include "platform/uuid.h"
#include "security/digest.h"
#include "skin_pngs.h"
#include "support/event_recorder.h"
#include "support/https_fixture_server.h"
#include "support/invoke_tool.h"
#include "support/temp_dir.h"

namespace invoke_acceptance_test {

using namespace quarn;
using Json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Each test gets its own data folder, source folder and server. State passes from one invoke() to
// the next through the shared --data-dir and the keyring, not through this fixture.
class SkinsAcceptance : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_TEST_KEYRING();
    if (!fs::exists(test::quarn_invoke_path()))
      GTEST_SKIP() << "quarn-invoke is not built (" << test::quarn_invoke_path() << ")";
  }
  void TearDown() override {
    // TearDown runs even after a skip in SetUp. The id is then still empty, so nothing is deleted.
    // The result is dropped because the test may have ended before any tokens were saved.
    if (!microsoft_id.empty()) (void)auth::delete_microsoft_tokens(microsoft_id);
  }

  Json invoke(const std::string& command, const Json& args) {
    // --connect-to leads requests for the Minecraft host to the fixture server, and --ca-file lets
    // the tool accept that server's certificate.
    auto run = test::run_quarn_invoke({"--data-dir", data.path().string(), "--ca-file",
                                       server.ca_file().string(), "--connect-to",
                                       server.connect_to("api.minecraftservices.com"), command, args.dump()});
    // EXPECT lets the test go on after a bad exit code. An answer that is not JSON then makes
    // parse throw, which fails the test as well.
    EXPECT_EQ(run.exit_code, 0) << command << ": " << run.answer();
    return Json::parse(run.answer());
  }

  test::TempDir data;
  test::TempDir sources;
  test::HttpsFixtureServer server;
  std::string microsoft_id;
};

TEST_F(SkinsAcceptance, ImportListApplyAndUpload) {
  const std::string png = test::skin_png(64, 64);
  ASSERT_FALSE(platform::write_file_atomic(sources / "Mi skin.png", png, "tmp"));
  // With an empty name the skin takes the file's name without its extension: "Mi skin.png" becomes
  // "Mi skin", space included.
  const Json imported =
      invoke("import_local_skin",
             {{"sourcePath", (sources / "Mi skin.png").string()}, {"name", ""}, {"model", "classic"}});
  const std::string skin_id = imported.value("id", "");
  EXPECT_EQ(imported["name"], "Mi skin");
  EXPECT_EQ(imported["dataUrl"], "data:image/png;base64," + security::base64_encode(png));
  // The list must hold exactly the object that the import answered, so both commands have to
  // describe a skin the same way.
  EXPECT_EQ(invoke("list_saved_skins", Json::object()), Json::array({imported}));

  // An offline account gets its assignment file.
  const Json store = invoke("create_offline_account", {{"username", "Steve"}});
  // The data folder began empty, so the new account is the first entry.
  const std::string offline_id = store["accounts"][0]["id"];
  // "slim" differs on purpose from the imported "classic": reading "slim" back below proves that
  // the assignment keeps the applied model.
  const Json applied =
      invoke("apply_skin", {{"skinId", skin_id}, {"accountId", offline_id}, {"model", "slim"}});
  EXPECT_EQ(applied["message"], "Skin guardada para este perfil local. Visible en Quarn Launcher.");
  const fs::path assignment = data / "skins" / ("account-" + offline_id + ".json");
  ASSERT_TRUE(fs::is_regular_file(assignment));
  EXPECT_EQ(invoke("get_account_local_skin", {{"accountId", offline_id}})["skin"]["model"], "slim");

  // A Microsoft account (recorded as a sign-in would record it) uploads to the fixture server.
  microsoft_id = platform::new_uuid_v4();
  // A version 4 UUID has 36 characters; without its 4 hyphens, 32 digits remain. Being random, the
  // id keeps this run's keyring entry apart from others.
  std::erase(microsoft_id, '-');
  test::EventRecorder app(data.path());
  // The list is loaded and extended, so saving it keeps the offline account created above.
  auto accounts = auth::load_accounts(app);
  ASSERT_TRUE(accounts.ok()) << accounts.error();
  accounts->accounts.push_back({microsoft_id, "Oficial", auth::AccountKind::Microsoft, 1700000000000});
  ASSERT_TRUE(auth::save_accounts(app, *accounts).ok());
  const auto now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  // An expiry 3600 seconds ahead keeps the token current, so the upload uses it without a renewal.
  ASSERT_TRUE(auth::save_microsoft_tokens(
                  microsoft_id, {"MS", "REFRESH", "MC-TOKEN-acceptance", now + 3600, "c", "azure_device"})
                  .ok());
  server.add_body("/minecraft/profile/skins", R"({"id":"x"})", "application/json");
  const Json uploaded =
      invoke("apply_skin", {{"skinId", skin_id}, {"accountId", microsoft_id}, {"model", "classic"}});
  EXPECT_EQ(uploaded, (Json{{"message", "Skin sincronizada con tu cuenta oficial de Minecraft."},
                            {"javaArguments", Json::array()}}));
  auto requests = server.requests();
  // This must be an ASSERT, since requests[0] is read next. A count of one also shows that the
  // import and the offline apply sent nothing to this server.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, "/minecraft/profile/skins");
  EXPECT_EQ(requests[0].header("Authorization"), "Bearer MC-TOKEN-acceptance");
  // The blank line ends the part's headers and the last CRLF ends its content, so the match fixes
  // the whole value as "classic".
  EXPECT_NE(requests[0].body.find("name=\"variant\"\r\n\r\nclassic\r\n"), std::string::npos);
  EXPECT_NE(requests[0].body.find("filename=\"skin.png\"\r\nContent-Type: image/png\r\n\r\n" + png + "\r\n"),
            std::string::npos);

  // The token never lands in a file of the data directory.
  for (const auto& entry : fs::recursive_directory_iterator(data.path())) {
    if (!entry.is_regular_file()) continue;
    // Binary mode and a full read let the search cover images and other non-text files too.
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(ss.str().find("MC-TOKEN-acceptance"), std::string::npos) << entry.path();
  }
}

}  // namespace

}  // namespace invoke_acceptance_test
