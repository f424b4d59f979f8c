// quarn-invoke's --ca-file/--connect-to reach the product's client through the app handle,
// so a real command talks to the loopback server under the real host name.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fcntl.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/https_fixture_server.h"
#include "support/temp_dir.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

struct Run {
  int exit_code = -1;
  std::string output;
};

Run invoke(const std::vector<std::string>& args, const fs::path& out) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  Run run;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  std::ifstream in(out);
  run.output.assign(std::istreambuf_iterator<char>(in), {});
  return run;
}

}  // namespace

TEST(InvokeSeam, CaFileAndConnectToReachTheFixtureServer) {
  const fs::path tool = fs::path(QUARN_BINARY_DIR) / "tools" / "quarn-invoke";
  if (!fs::exists(tool)) GTEST_SKIP() << "quarn-invoke is not built at " << tool;
  quarn::test::HttpsFixtureServer server;
  server.add_status("/mc/game/version_manifest_v2.json", 503);
  quarn::test::TempDir dir;
  const std::string host = "piston-meta.mojang.com";

  auto run = invoke({tool.string(), "--data-dir", dir.path().string(), "--ca-file", server.ca_file().string(),
                     "--connect-to", server.connect_to(host), "fetch_minecraft_versions"},
                    dir / "out.json");
  auto log = server.requests();
  ASSERT_EQ(log.size(), 1u) << run.output;
  EXPECT_EQ(log[0].host, host);
  EXPECT_EQ(log[0].path, "/mc/game/version_manifest_v2.json");
  EXPECT_EQ(log[0].header("User-Agent"), "QuarnLauncher/0.2.0 (C++/Qt)");
  EXPECT_NE(run.output.find("503 Service Unavailable"), std::string::npos) << run.output;

  // Without the test CA the server's certificate is refused before any request is made.
  server.clear_requests();
  run = invoke({tool.string(), "--data-dir", dir.path().string(), "--connect-to", server.connect_to(host),
                "fetch_minecraft_versions"},
               dir / "out2.json");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.output.find("Error de red: "), std::string::npos) << run.output;
  EXPECT_EQ(server.request_count(), 0u);
}
