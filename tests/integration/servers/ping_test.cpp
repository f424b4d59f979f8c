// The status ping against servers on loopback: replies of every shape, slow and silent servers,
// closed ports, IPv6, and the command through the dispatcher.
#include <gtest/gtest.h>

#include <chrono>

#include "fake_server.h"
#include "servers/status_ping.h"
#include "support/command_harness.h"
#include "support/event_recorder.h"
#include "support/temp_dir.h"

namespace ping_test {

using namespace quarn;
using namespace quarn::servers;
using test::FakeStatusServer;
using Clock = std::chrono::steady_clock;

namespace {

// Builds a framed reply: total length, packet id, JSON length, JSON. The 14 bytes of
// {"players":{}} with id 0 make a body of 1 + 1 + 14 = 16 bytes, and a packet of 17 with its
// length in front. Another packet_id gives a reply that is well framed but of the wrong kind.
std::string status_packet(const std::string& json, std::int32_t packet_id = 0) {
  const std::string body =
      encode_varint(packet_id) + encode_varint(static_cast<std::int32_t>(json.size())) + json;
  return encode_varint(static_cast<std::int32_t>(body.size())) + body;
}

std::string address_of(const FakeStatusServer& server) {
  return "127.0.0.1:" + std::to_string(server.port());
}

// An unreachable server is not an error but an offline status, so an error here fails the test.
// The default status returned then lets the remaining checks run without reading a missing value.
ServerStatus ping(const std::string& address, std::chrono::milliseconds deadline = kPingDeadline) {
  auto status = ping_minecraft_server(address, deadline);
  EXPECT_TRUE(status.ok()) << address << ": " << (status.ok() ? "" : status.error());
  return status.ok() ? *status : ServerStatus{};
}

// The counts must be absent, not zero: zero is what an online server with unusable counts gets.
void expect_offline(const ServerStatus& s) {
  EXPECT_FALSE(s.online);
  EXPECT_FALSE(s.players.has_value());
  EXPECT_FALSE(s.max_players.has_value());
  EXPECT_FALSE(s.latency.has_value());
}

// A port that nothing listens on (bound, then released).
std::uint16_t closed_port() {
  // The probe serves one connection and its destructor waits for that, so without the short
  // connection below this function would take the full 15 s of serve().
  FakeStatusServer probe(FakeStatusServer::close_at_once());
  const std::uint16_t port = probe.port();
  // Let the probe's thread finish: connect once and go.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::close(fd);
  // The probe is destroyed on return, which joins its thread and closes the listener; from then on
  // the port refuses connections.
  return port;
}

TEST(StatusPing, ReadsThePlayersOfAnAnsweringServer) {
  // The text after the packet lies beyond its declared length and must not disturb the reading of
  // the JSON.
  FakeStatusServer server(FakeStatusServer::reply(
      status_packet(
          R"({"version":{"name":"1.21.4","protocol":769},"players":{"max":20,"online":3,"sample":[]},)"
          R"("description":{"text":"Servidor de prueba"}})") +
      "and whatever else the server writes"));
  ASSERT_TRUE(server.ok());
  const ServerStatus status = ping(address_of(server));
  EXPECT_TRUE(status.online);
  EXPECT_EQ(status.players, 3u);
  EXPECT_EQ(status.max_players, 20u);
  ASSERT_TRUE(status.latency.has_value());
  EXPECT_LT(*status.latency, 4500u);
  // The handshake names the host and port that were connected to.
  EXPECT_EQ(server.request(), build_status_request("127.0.0.1", server.port()));
}

TEST(StatusPing, ReassemblesAReplyDeliveredOneByteAtATime) {
  // The packet is 35 bytes long and takes about 70 ms at 2 ms a byte, so the ping has to go on
  // reading until the declared length is there.
  FakeStatusServer server(
      FakeStatusServer::reply_byte_by_byte(status_packet(R"({"players":{"online":1,"max":2}})")));
  ASSERT_TRUE(server.ok());
  const ServerStatus status = ping(address_of(server));
  EXPECT_TRUE(status.online);
  EXPECT_EQ(status.players, 1u);
  EXPECT_EQ(status.max_players, 2u);
}

TEST(StatusPing, OddCountsAnswerOnlineWithZero) {
  // A float, a negative number, a players value that is an array and missing members all count as
  // 0. The server did answer, so it remains online with a latency.
  for (const char* json : {R"({"players":{"online":3.0,"max":3.0}})", R"({"players":{"online":-1,"max":-1}})",
                           R"({"players":[]})", R"({"players":{}})"}) {
    FakeStatusServer server(FakeStatusServer::reply(status_packet(json)));
    ASSERT_TRUE(server.ok());
    const ServerStatus status = ping(address_of(server));
    EXPECT_TRUE(status.online) << json;
    EXPECT_EQ(status.players, 0u) << json;
    EXPECT_EQ(status.max_players, 0u) << json;
    EXPECT_TRUE(status.latency.has_value()) << json;
  }
}

TEST(StatusPing, EveryNetworkFailureIsTheOfflineStatus) {
  // The declared length of 131070 is within the bound, but its own 3 bytes bring the total to
  // 131073, one more than the largest packet that is read.
  const std::string oversized = encode_varint(131070) + std::string(131069, 'x') + "y";
  // The cases fail at different stages: no bytes at all, a wrong packet id, a length that never
  // ends, a length too large, too many bytes, a packet that stops early (8 of 17 bytes) and a
  // complete packet whose text is not JSON. The caller sees the same offline status for each.
  const struct {
    const char* what;
    FakeStatusServer::Behaviour behaviour;
  } cases[] = {
      {"closes without a reply", FakeStatusServer::close_at_once()},
      {"packet id 1", FakeStatusServer::reply(status_packet(R"({"players":{"online":1,"max":2}})", 1))},
      {"five bytes with bit 7", FakeStatusServer::reply(std::string(5, '\x80'))},
      {"length above the bound", FakeStatusServer::reply(encode_varint(131073))},
      {"more than the bound before the packet completes", FakeStatusServer::reply(oversized)},
      {"reply cut short", FakeStatusServer::reply(status_packet(R"({"players":{}})").substr(0, 8))},
      {"no JSON", FakeStatusServer::reply(status_packet("<html>"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new server for each case, because one object serves a single connection.
    FakeStatusServer server(c.behaviour);
    ASSERT_TRUE(server.ok());
    expect_offline(ping(address_of(server)));
  }
  expect_offline(ping("127.0.0.1:" + std::to_string(closed_port())));
}

TEST(StatusPing, TheLargestPacketThatFitsIsRead) {
  const std::string head = R"({"players":{"online":5,"max":6},"x":")";
  // Packet id (1 byte) and JSON length (3 bytes) leave 131065 bytes of JSON.
  const std::string json = head + std::string(131065 - head.size() - 2, 'a') + "\"}";
  const std::string packet = status_packet(json);
  ASSERT_EQ(packet.size(), 131072u);
  FakeStatusServer server(FakeStatusServer::reply(packet));
  ASSERT_TRUE(server.ok());
  const ServerStatus status = ping(address_of(server));
  EXPECT_TRUE(status.online);
  EXPECT_EQ(status.players, 5u);
}

TEST(StatusPing, ASilentServerIsGivenUpAtTheDeadline) {
  // When the ping gives up and closes its socket, silence() returns too, so the destructor does
  // not sit out the 15 s.
  FakeStatusServer server(FakeStatusServer::silence());
  ASSERT_TRUE(server.ok());
  const auto start = Clock::now();
  expect_offline(ping(address_of(server), std::chrono::milliseconds(300)));
  const auto took = Clock::now() - start;
  // The lower bound shows that the ping really waited, and that the offline status did not come
  // from a refused connection.
  EXPECT_GE(took, std::chrono::milliseconds(300));
  EXPECT_LT(took, std::chrono::seconds(3)) << "the deadline bounds the whole attempt";
}

TEST(StatusPing, ConnectsByNameTryingEachAddress) {
  // localhost may come first as ::1, where nothing listens; the IPv4 address is tried next.
  FakeStatusServer server(FakeStatusServer::reply(status_packet(R"({"players":{"online":2,"max":9}})")));
  ASSERT_TRUE(server.ok());
  const ServerStatus status = ping("localhost:" + std::to_string(server.port()));
  EXPECT_TRUE(status.online);
  EXPECT_EQ(status.max_players, 9u);
  // The handshake carries the name as it was given, not the address it resolved to.
  EXPECT_EQ(server.request(), build_status_request("localhost", server.port()));
}

TEST(StatusPing, ReachesTheIpv6Loopback) {
  FakeStatusServer server(FakeStatusServer::reply(status_packet(R"({"players":{"online":4,"max":5}})")),
                          true);
  if (!server.ok()) GTEST_SKIP() << "this machine has no IPv6 loopback";
  // The brackets keep the colons of the address apart from the one before the port.
  const ServerStatus status = ping("[::1]:" + std::to_string(server.port()));
  EXPECT_TRUE(status.online);
  EXPECT_EQ(status.players, 4u);
  // The handshake carries the literal without brackets.
  EXPECT_EQ(server.request(), build_status_request("::1", server.port()));
}

// Through the dispatcher, as the servers view calls it.
class PingCommand : public ::testing::Test {
 protected:
  // The flag tells the two kinds of answer apart: with true the value is the status record, with
  // false it is the error text as a JSON string.
  std::pair<bool, nlohmann::ordered_json> call(nlohmann::json args) {
    test::CommandAnswer answer = commands.call(app, "ping_minecraft_server", std::move(args));
    return {answer.ok, std::move(answer.value)};
  }

  // Declared first because app is built from its path; members are destroyed in reverse order, so
  // the directory also outlives app.
  test::TempDir data;
  test::EventRecorder app{data.path()};
  test::CommandHarness commands;
};

TEST_F(PingCommand, AnswersTheStatusRecordOrTheRefusal) {
  FakeStatusServer server(FakeStatusServer::reply(status_packet(R"({"players":{"online":3,"max":20}})")));
  ASSERT_TRUE(server.ok());
  // The spaces around the address must be ignored.
  auto [ok, value] = call({{"address", " " + address_of(server) + " "}});
  ASSERT_TRUE(ok) << value.dump();
  ASSERT_TRUE(value.is_object());
  ASSERT_EQ(value.size(), 4u);
  // ordered_json keeps the order of insertion, so walking the members checks the order in which
  // the command writes them, which lookups by key would not show.
  auto member = value.begin();
  EXPECT_EQ(member.key(), "online");
  EXPECT_EQ((++member).key(), "players");
  EXPECT_EQ((++member).key(), "maxPlayers");
  EXPECT_EQ((++member).key(), "latency");
  EXPECT_EQ(value["online"], true);
  EXPECT_EQ(value["players"], 3);
  EXPECT_EQ(value["maxPlayers"], 20);
  EXPECT_TRUE(value["latency"].is_number_unsigned());

  auto [closed_ok, offline] = call({{"address", "127.0.0.1:" + std::to_string(closed_port())}});
  ASSERT_TRUE(closed_ok);
  EXPECT_EQ(offline.dump(), R"({"online":false,"players":null,"maxPlayers":null,"latency":null})");

  // A malformed address is refused with an error, unlike a server that cannot be reached. The
  // first has a space in the host; the second has a port above 65535.
  for (const auto& [address, text] : std::vector<std::pair<std::string, std::string>>{
           {"mi servidor", "Dirección de servidor inválida."},
           {"localhost:70000", "Formato de dirección de servidor inválido."}}) {
    auto [refused_ok, error] = call({{"address", address}});
    EXPECT_FALSE(refused_ok) << address;
    EXPECT_EQ(error, text);
  }
  auto [missing_ok, missing] = call(nlohmann::json::object());
  EXPECT_FALSE(missing_ok);
  // rfind() from position 0 matches only at the start, so the end of the message is left open.
  EXPECT_EQ(missing.get<std::string>().rfind("invalid args `address` for command `ping_minecraft_server`", 0),
            0u)
      << missing.dump();
}

TEST_F(PingCommand, ASilentServerAnswersOfflineAfterFourAndAHalfSeconds) {
  FakeStatusServer server(FakeStatusServer::silence());
  ASSERT_TRUE(server.ok());
  const auto start = Clock::now();
  auto [ok, value] = call({{"address", address_of(server)}});
  const auto took = Clock::now() - start;
  ASSERT_TRUE(ok);
  EXPECT_EQ(value["online"], false);
  // The command is given no deadline, so its default of 4500 ms applies. The upper limit is twice
  // that, which leaves room for a slow machine but not for a second full wait.
  EXPECT_GE(took, std::chrono::milliseconds(4500));
  EXPECT_LT(took, std::chrono::milliseconds(9000));
}

}  // namespace

}  // namespace ping_test
