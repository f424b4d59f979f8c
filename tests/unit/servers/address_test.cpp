// Which addresses the ping accepts, and what it connects to.
#include <gtest/gtest.h>

#include "servers/address.h"

namespace address_test {

using namespace quarn::servers;

namespace {

TEST(ServerAddressParsing, HostAndPortAsConnectedTo) {
  const struct {
    const char* address;
    const char* host;
    std::uint16_t port;
  } cases[] = {
      {"localhost", "localhost", 25565},
      {"localhost:25570", "localhost", 25570},
      {"localhost:", "localhost", 25565},
      {"  localhost:25570 \t", "localhost", 25570},
      {"\xE2\x80\x83play.example.net\xC2\xA0", "play.example.net", 25565},  // Unicode blanks
      {"Play.Example.NET", "Play.Example.NET", 25565},                      // case kept
      {"127.0.0.1:1", "127.0.0.1", 1},
      {"mc.example.org:0065535", "mc.example.org", 65535},
      {"[::1]", "::1", 25565},
      {"[::1]:25565", "::1", 25565},
      {"[0:0:0:0:0:0:0:1]:", "::1", 25565},
      {"[2001:DB8:0:0:1:0:0:1]:19132", "2001:db8::1:0:0:1", 19132},
      {"[::ffff:127.0.0.1]", "::ffff:7f00:1", 25565},
      {"[1:0:2:0:0:3:0:0]", "1:0:2::3:0:0", 25565},
      {"[1:2:3:4:5:6:7:8]", "1:2:3:4:5:6:7:8", 25565},
  };
  for (const auto& c : cases) {
    auto parsed = parse_server_address(c.address);
    // Must stop the test here, because the next lines read through parsed, which holds no address
    // after an error.
    ASSERT_TRUE(parsed.ok()) << c.address << ": " << parsed.error();
    EXPECT_EQ(parsed->host, c.host) << c.address;
    EXPECT_EQ(parsed->port, c.port) << c.address;
  }
}

// The first text answers a host that is blank, too long or holds a character that is not accepted.
// The second answers misplaced colons or brackets and ports that are no number up to 65535.
TEST(ServerAddressParsing, RefusalsAndTheirTexts) {
  const std::string invalid = "Dirección de servidor inválida.";
  const std::string format = "Formato de dirección de servidor inválido.";
  const struct {
    // The literal with \xB1 is split before its last letter because an "a" directly behind the
    // escape would be read as one more hex digit.
    std::string address;
    const std::string& error;
  } cases[] = {
      {"", invalid},
      {"   ", invalid},
      {"play example.net", invalid},
      {"play.example.net/path", invalid},
      {"my_server.net", invalid},
      {"user@host", invalid},
      {"servidor.espa\xC3\xB1"
       "a",
       invalid},
      {std::string(254, 'a'), invalid},
      {"localhost:70000", format},
      {"localhost:65536", format},
      {":25565", format},
      {":", format},
      {"a:b:c", format},
      {"localhost:25565:1", format},
      {"localhost:-1", format},
      {"[::1", format},
      {"[::1]x", format},
      {"[::1]]", format},
      {"[]", format},
      {"[127.0.0.1]", format},
      {"[::1::2]", format},
      {"a[b]c", format},
      {"::1", format},
  };
  for (const auto& c : cases) {
    auto parsed = parse_server_address(c.address);
    ASSERT_FALSE(parsed.ok()) << c.address;
    EXPECT_EQ(parsed.error(), c.error) << c.address;
  }
  // The longest address that passes.
  EXPECT_TRUE(parse_server_address(std::string(253, 'a')).ok());
}

}  // namespace

}  // namespace address_test
