// The ping against a game server nobody here wrote: the minecraft-protocol package, started on
// loopback with real clients of the same package joined as players.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "servers/status_ping.h"
#include "support/invoke_tool.h"
#include "support/temp_dir.h"

extern char** environ;

namespace peer_test {

using namespace quarn;

namespace {

const std::filesystem::path kPeers = std::filesystem::path(QUARN_SOURCE_DIR) / "tests" / "peers";

// `node status_server.js` as a child: its port once it printed READY, stopped on destruction.
class PeerServer {
 public:
  // With O_CLOEXEC the child keeps only the two ends duplicated onto its stdin and stdout.
  // Otherwise it would inherit the write end of its own input and never see that input close,
  // which is how stop() ends it.
  PeerServer(const std::string& max_players, const std::string& joining) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    // Lets node find status_server.js by its bare name, whatever directory the test runs in.
    posix_spawn_file_actions_addchdir_np(&actions, kPeers.c_str());
    std::vector<std::string> args = {"node", "status_server.js", "127.0.0.1", max_players, joining};
    std::vector<char*> argv;
    // The pointers lead into the strings of args, which must stay alive and unchanged until
    // posix_spawnp() has returned.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, "node", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    // The parent then drops the child's ends of the pipes. If it kept the write end of the output,
    // read_port() would get no end of file from a child that died early.
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    stdin_ = in[1];
    stdout_ = out[0];
    if (pid_ > 0) read_port();
  }

  ~PeerServer() {
    stop();
    if (stdout_ >= 0) ::close(stdout_);
  }

  // Ends the server (it ends when its input closes) and waits for it.
  void stop() {
    if (stdin_ >= 0) ::close(stdin_);
    // Makes a second call harmless: the test calls stop() itself and the destructor calls it
    // again.
    stdin_ = -1;
    if (pid_ > 0) {
      int status = 0;
      // Gives the child about 5 s (100 waits of 50 ms) to end by itself.
      for (int i = 0; i < 100 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      // If the loop has already reaped the child, waitpid() returns -1 here, not 0, so the kill is
      // reached only by a child that is still running.
      if (::waitpid(pid_, &status, WNOHANG) == 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
      }
      pid_ = -1;
    }
  }

  int port() const { return port_; }
  const std::string& output() const { return output_; }

 private:
  void read_port() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    char buf[256];
    // Waits for one whole line, since a read may deliver only part of it and a port cut short
    // would still parse as a number.
    while (std::chrono::steady_clock::now() < end && output_.find('\n') == std::string::npos) {
      pollfd p{stdout_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      const ssize_t n = ::read(stdout_, buf, sizeof buf);
      if (n <= 0) break;
      output_.append(buf, static_cast<std::size_t>(n));
    }
    // "READY 25565" gives 25565. With other output port_ stays 0, which the test reports together
    // with what was printed.
    if (output_.rfind("READY ", 0) == 0) port_ = std::stoi(output_.substr(6));
  }

  pid_t pid_ = -1;
  int stdin_ = -1, stdout_ = -1, port_ = 0;
  std::string output_;
};

bool peer_installed() {
  return std::filesystem::exists(kPeers / "node_modules" / "minecraft-protocol" / "package.json");
}

TEST(StatusPingPeer, ReadsPlayersMaximumAndLatencyOfARealServer) {
  ASSERT_TRUE(peer_installed()) << "the test peers are installed by scripts/test (npm ci in tests/peers)";
  PeerServer server("20", "2");
  // The arguments are the maximum and the number of joined players, the same 20 and 2 that the
  // ping must report below.
  ASSERT_GT(server.port(), 0) << "the minecraft-protocol server did not start: " << server.output();

  auto status = servers::ping_minecraft_server("127.0.0.1:" + std::to_string(server.port()));
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_TRUE(status->online);
  EXPECT_EQ(status->players, 2u);
  EXPECT_EQ(status->max_players, 20u);
  ASSERT_TRUE(status->latency.has_value());
  EXPECT_LT(*status->latency, 4500u);

  // The same through quarn-invoke, as a reviewer runs it; and a closed port (the server's, once
  // it is gone) answers offline.
  test::TempDir data;
  const auto invoke = [&](int port) {
    auto run = test::run_quarn_invoke({"ping_minecraft_server",
                                       R"({"address":"127.0.0.1:)" + std::to_string(port) + R"("})",
                                       "--data-dir", data.path().string()});
    EXPECT_EQ(run.exit_code, 0) << run.answer();
    // Text that is not JSON gives a discarded value here instead of an exception.
    return nlohmann::json::parse(run.answer(), nullptr, false);
  };
  const nlohmann::json online = invoke(server.port());
  EXPECT_EQ(online["online"], true) << online.dump();
  EXPECT_EQ(online["players"], 2) << online.dump();
  EXPECT_EQ(online["maxPlayers"], 20) << online.dump();
  EXPECT_TRUE(online["latency"].is_number_unsigned()) << online.dump();

  const int port = server.port();
  // Returns after the child has been reaped, so its listening socket is gone before the next ping
  // connects.
  server.stop();
  // nlohmann::json sorts its keys, so this text shows alphabetical order, not the order in which
  // the command writes them.
  EXPECT_EQ(invoke(port).dump(), R"({"latency":null,"maxPlayers":null,"online":false,"players":null})");
}

}  // namespace

}  // namespace peer_test
