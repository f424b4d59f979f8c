// The byte-level pieces of the status ping: VarInts, the request, the reply framing and the
// reading of the status document.
#include <gtest/gtest.h>

#include <climits>

#include "servers/status_ping.h"
#include "servers/varint.h"

namespace protocol_test {

using namespace quarn;
using namespace quarn::servers;

namespace {

// Takes ints because values from 0x80 up would be a narrowing error in a braced list of signed
// chars. The cast keeps the same eight bits.
std::string bytes(std::initializer_list<int> list) {
  std::string out;
  for (int b : list) out.push_back(static_cast<char>(b));
  return out;
}

// A status packet around `json`: length, packet id, JSON length, JSON.
std::string status_packet(const std::string& json, std::int32_t packet_id = 0) {
  // The JSON length counts bytes, as size() does, not characters.
  const std::string body =
      encode_varint(packet_id) + encode_varint(static_cast<std::int32_t>(json.size())) + json;
  // The outer length also covers the packet id and the JSON length. A document of 33 bytes gives a
  // body of 1 + 1 + 33 = 35 bytes and a packet of 36.
  return encode_varint(static_cast<std::int32_t>(body.size())) + body;
}

// Each byte carries seven bits, and bit 7 says that another byte follows. 25565 is 0x63DD: its low
// group 0x5D goes out as 0xDD, the next, 0x47, as 0xC7, and the remaining 1 as 0x01. Negative
// numbers take five bytes, since their top bits are set.
TEST(VarInt, EncodesTheUnsignedPatternLeastSignificantGroupFirst) {
  const struct {
    std::int32_t value;
    std::string encoded;
  } cases[] = {
      {0, bytes({0x00})},
      {1, bytes({0x01})},
      {127, bytes({0x7F})},
      {128, bytes({0x80, 0x01})},
      {255, bytes({0xFF, 0x01})},
      {25565, bytes({0xDD, 0xC7, 0x01})},
      {2097151, bytes({0xFF, 0xFF, 0x7F})},
      {INT_MAX, bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x07})},
      {-1, bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x0F})},
      {INT_MIN, bytes({0x80, 0x80, 0x80, 0x80, 0x08})},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(encode_varint(c.value), c.encoded) << c.value;
    auto decoded = decode_varint(c.encoded, 0);
    // The result has two layers: ok() is false for an invalid encoding, while an ok result without
    // a value means that more bytes are needed.
    ASSERT_TRUE(decoded.ok() && decoded->has_value()) << c.value;
    EXPECT_EQ((*decoded)->value, c.value);
    EXPECT_EQ((*decoded)->length, c.encoded.size());
  }
}

TEST(VarInt, DecodingStopsAtFiveBytesAndTellsIncompleteFromInvalid) {
  // Of the fifth group only the low four bits count.
  auto minus_one = decode_varint(bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x7F}), 0);
  ASSERT_TRUE(minus_one.ok() && minus_one->has_value());
  EXPECT_EQ((*minus_one)->value, -1);

  // Bit 7 is still set in the fifth byte, so decoding fails there and the sixth byte cannot rescue
  // it.
  auto invalid = decode_varint(bytes({0x80, 0x80, 0x80, 0x80, 0x80, 0x01}), 0);
  ASSERT_FALSE(invalid.ok());
  EXPECT_EQ(invalid.error(), "VarInt inválido");

  // Four bytes with bit 7 set may still be completed by a fifth, so they count as unfinished and
  // not as invalid. The same goes for no bytes at all.
  for (const std::string& partial : {bytes({0x80}), bytes({0xFF, 0xFF, 0xFF, 0xFF}), std::string()}) {
    auto r = decode_varint(partial, 0);
    ASSERT_TRUE(r.ok());
    EXPECT_FALSE(r->has_value());
  }

  // From an offset; an offset at or past the end has nothing to read.
  const std::string two = bytes({0x05, 0xAC, 0x02});
  auto second = decode_varint(two, 1);
  ASSERT_TRUE(second.ok() && second->has_value());
  // 0xAC gives 44 and 0x02 gives 2 * 128, together 300. The length is the number of bytes used
  // from the offset on, not the position where reading ended.
  EXPECT_EQ((*second)->value, 300);
  EXPECT_EQ((*second)->length, 2u);
  EXPECT_FALSE(decode_varint(two, 3)->has_value());
  EXPECT_FALSE(decode_varint(two, 99)->has_value());
}

TEST(StatusRequest, IsTheHandshakeThenTheStatusRequestInOneBuffer) {
  // The first length, 0x13, is 19: one byte of packet id, five for the protocol version -1, one
  // for the host length, nine of host, two of port and one for the next state. The last two bytes
  // are the second packet, of length 1 with id 0. With the three-character host below, the sum is
  // 13, or 0x0D.
  EXPECT_EQ(build_status_request("localhost", 25565),
            bytes({0x13, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x09, 'l',  'o',  'c',
                   'a',  'l',  'h',  'o',  's',  't',  0x63, 0xDD, 0x01, 0x01, 0x00}));
  // The port is big-endian and the host goes as written.
  EXPECT_EQ(build_status_request("::1", 1), bytes({0x0D, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x03, ':', ':',
                                                   '1', 0x00, 0x01, 0x01, 0x01, 0x00}));
}

TEST(StatusReply, ThePacketIsTakenOnlyOnceComplete) {
  const std::string json = R"({"players":{"online":3,"max":20}})";
  const std::string whole = status_packet(json) + "bytes that follow are ignored";
  // Every cut before the end of the packet asks for more.
  const std::size_t packet_end = status_packet(json).size();
  // Cuts run from nothing at all up to one byte short, so they fall inside the length prefix as
  // well as inside the document. Each must be ok without a value; an error would end a ping whose
  // reply merely arrives in pieces.
  for (std::size_t cut = 0; cut < packet_end; ++cut) {
    auto r = status_json_from(std::string_view(whole).substr(0, cut));
    ASSERT_TRUE(r.ok()) << cut << ": " << r.error();
    EXPECT_FALSE(r->has_value()) << cut;
  }
  auto done = status_json_from(whole);
  ASSERT_TRUE(done.ok() && done->has_value());
  EXPECT_EQ(**done, json);
}

// Once the announced length has arrived, something unfinished inside the packet is an error and no
// longer a reason to wait: length 1 followed by 0x80 is a complete packet with half an id. In the
// last row the packet has one byte left for a JSON of five, and the bytes buffered behind the
// packet must not be borrowed to fill it.
TEST(StatusReply, MalformedPacketsFailWithTheirReason) {
  const std::string json = R"({"players":{}})";
  const struct {
    const char* what;
    std::string received;
    const char* error;
  } cases[] = {
      {"packet id 1", status_packet(json, 1), "ID de paquete inesperado."},
      {"five bytes with bit 7", bytes({0x80, 0x80, 0x80, 0x80, 0x80}), "VarInt inválido"},
      {"negative packet length", bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x0F}), "Tamaño de paquete inválido."},
      {"packet length above the bound", encode_varint(131073), "Tamaño de paquete inválido."},
      {"empty packet", bytes({0x00}), "Paquete incompleto."},
      {"packet id unfinished", bytes({0x01, 0x80}), "Paquete incompleto."},
      {"invalid packet id", bytes({0x05, 0x80, 0x80, 0x80, 0x80, 0x80}), "VarInt inválido"},
      {"no JSON length", bytes({0x01, 0x00}), "Longitud JSON incompleta."},
      {"negative JSON length", bytes({0x06, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}), "Longitud JSON negativa."},
      {"JSON beyond the packet", bytes({0x03, 0x00, 0x05, '{', '}', '{', '}'}), "Payload JSON truncado."},
  };
  for (const auto& c : cases) {
    auto r = status_json_from(c.received);
    ASSERT_FALSE(r.ok()) << c.what;
    EXPECT_EQ(r.error(), c.error) << c.what;
  }
}

TEST(StatusReply, TheBoundCoversEverythingBuffered) {
  // The largest packet that completes: 131069 bytes behind a 3-byte prefix fill the bound.
  const std::string largest = status_packet(R"({"x":")" + std::string(131069 - 1 - 3 - 8, 'a') + "\"}");
  // Checks the sum above: the body holds one byte of id, three of JSON length, the eight
  // characters of {"x":""} and 131057 letters.
  ASSERT_EQ(largest.size(), 131072u);
  auto done = status_json_from(largest);
  ASSERT_TRUE(done.ok() && done->has_value()) << (done.ok() ? "" : done.error());
  EXPECT_FALSE(status_json_from(largest + "x").ok()) << "a byte behind it is one too many";

  // Announced as 131070: waits for more until the bound is passed.
  const std::string announced = encode_varint(131070) + std::string(131069, '\0');
  // The buffer now holds 3 + 131069 = 131072 bytes, exactly the bound, and the packet still lacks
  // one byte. The byte that would complete it is also the one that passes the bound, so this
  // packet can never succeed.
  ASSERT_TRUE(status_json_from(announced).ok());
  EXPECT_FALSE(status_json_from(announced)->has_value());
  auto over = status_json_from(announced + std::string(1, '\0'));
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error(), "Respuesta de estado demasiado grande.");

  // Announced as 131072: accepted as a length, 131073 is not.
  EXPECT_TRUE(status_json_from(encode_varint(131072)).ok());
  // Refused from the prefix alone, before any of the body has arrived.
  EXPECT_FALSE(status_json_from(encode_varint(131073)).ok());
}

// Each count is judged separately, so a missing "online" gives 0 while "max" keeps its 20. A wrong
// type or shape is read as zero and is not a failure. Numbers written 3.0 or 1e2 do not count as
// integers, though their values are whole. 4294967298 is 2^32 + 2 and leaves 2.
TEST(StatusDocument, CountsAreNonNegativeIntegersElseZero) {
  const struct {
    const char* json;
    std::uint32_t online, max;
  } cases[] = {
      {R"({"players":{"online":3,"max":20}})", 3, 20},
      {R"({"players":{"max":20}})", 0, 20},
      {R"({"players":{}})", 0, 0},
      {R"({"players":[]})", 0, 0},
      {R"({"players":[3,20]})", 0, 0},
      {R"({"players":"3/20"})", 0, 0},
      {R"({})", 0, 0},
      {R"([])", 0, 0},
      {R"("text")", 0, 0},
      {R"({"players":{"online":3.0,"max":20.5}})", 0, 0},
      {R"({"players":{"online":-1,"max":1e2}})", 0, 0},
      {R"({"players":{"online":"3","max":true}})", 0, 0},
      {R"({"players":{"online":null,"max":{}}})", 0, 0},
      // The low 32 bits of a larger count; beyond 64 bits it is no integer any more.
      {R"({"players":{"online":4294967298,"max":18446744073709551615}})", 2, 4294967295u},
      {R"({"players":{"online":18446744073709551616}})", 0, 0},
      {R"({"version":{"name":"1.21"},"description":{"text":"¡Hola!"},"players":{"online":7,"max":8,"sample":[]}})",
       7, 8},
  };
  for (const auto& c : cases) {
    auto counts = player_counts_from(c.json);
    ASSERT_TRUE(counts.ok()) << c.json << ": " << counts.error();
    EXPECT_EQ(counts->online, c.online) << c.json;
    EXPECT_EQ(counts->max, c.max) << c.json;
  }
  // Only text that is not exactly one JSON document fails: empty, unfinished, followed by a second
  // document, or no JSON at all.
  for (const char* broken : {"", "{", R"({"players":{"online":3})", "{} {}", "nope"})
    EXPECT_FALSE(player_counts_from(broken).ok()) << broken;
}

}  // namespace

}  // namespace protocol_test
