// quarn-invoke's --ca-file/--connect-to reach the product's client through the app handle,
// so a real command talks to the loopback server under the real host name.
#include <gtest/gtest.h>

#include <string>

#include "support/https_fixture_server.h"
#include "support/invoke_tool.h"
#include "support/temp_dir.h"

namespace invoke_seam_test {

namespace fs = std::filesystem;

TEST(InvokeSeam, CaFileAndConnectToReachTheFixtureServer) {
  if (!fs::exists(quarn::test::quarn_invoke_path()))
    GTEST_SKIP() << "quarn-invoke is not built at " << quarn::test::quarn_invoke_path();
  quarn::test::HttpsFixtureServer server;
  server.add_status("/mc/game/version_manifest_v2.json", 503);
  quarn::test::TempDir dir;
  const std::string host = "piston-meta.mojang.com";

  auto run = quarn::test::run_quarn_invoke({"--data-dir", dir.path().string(), "--ca-file",
                                            server.ca_file().string(), "--connect-to",
                                            server.connect_to(host), "fetch_minecraft_versions"});
  auto log = server.requests();
  ASSERT_EQ(log.size(), 1u) << run.answer();
  EXPECT_EQ(log[0].host, host);
  EXPECT_EQ(log[0].path, "/mc/game/version_manifest_v2.json");
  EXPECT_EQ(log[0].header("User-Agent"), "QuarnLauncher/0.2.0 (C++/Qt)");
  EXPECT_NE(run.answer().find("503 Service Unavailable"), std::string::npos) << run.answer();

  // Without the test CA the server's certificate is refused before any request is made.
  server.clear_requests();
  run = quarn::test::run_quarn_invoke({"--data-dir", dir.path().string(), "--connect-to",
                                       server.connect_to(host), "fetch_minecraft_versions"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.answer().find("Error de red: "), std::string::npos) << run.answer();
  EXPECT_EQ(server.request_count(), 0u);
}

}  // namespace invoke_seam_test
