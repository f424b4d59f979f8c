/*
 * Runs one status ping over TCP: the address is parsed and connected to, the request is sent, and
 * chunks gather in a single buffer until it holds a whole packet. The JSON in that packet is then
 * reduced to two player counts. An unusable address is returned as an error, while a failure
 * anywhere later, unparsable JSON included, becomes the offline status.
 */
#include "servers/status_ping.h"

#include <array>

#include "servers/tcp_connection.h"
#include "servers/varint.h"

namespace quarn::servers {

namespace {

constexpr std::int32_t kStatusPacketId = 0;
constexpr std::int32_t kAnyProtocolVersion = -1;
constexpr std::int32_t kNextStateStatus = 1;

// Length prefix, then the packet id and fields.
std::string frame(std::string_view body) {
  // The prefix counts the body but not itself: the status request's one-byte body 00 goes out as
  // 01 00.
  return encode_varint(static_cast<std::int32_t>(body.size())) + std::string(body);
}

std::uint32_t count_of(const nlohmann::json& players, const char* key) {
  const auto member = players.find(key);
  if (member == players.end() || !member->is_number_unsigned()) return 0;
  return static_cast<std::uint32_t>(member->get<std::uint64_t>() & 0xFFFF'FFFFu);
}

// The whole exchange; any failure means the server is to be shown offline.
Result<PlayerCounts> exchange_status(const ServerAddress& target, Deadline deadline) {
  QUARN_TRY(TcpConnection connection, TcpConnection::open(target.host, target.port, deadline));
  QUARN_CHECK(connection.write_all(build_status_request(target.host, target.port)));
  std::string received;
  std::array<char, kReadChunkBytes> chunk{};
  while (true) {
    QUARN_TRY(const std::size_t n, connection.read_some(chunk.data(), chunk.size()));
    received.append(chunk.data(), n);
    // TCP may split the reply anywhere, so the whole buffer is examined again after each chunk.
    // The view points into `received` and must be used before that string changes.
    QUARN_TRY(const std::optional<std::string_view> json_text, status_json_from(received));
    if (json_text) return player_counts_from(*json_text);
  }
}

}  // namespace

std::string build_status_request(std::string_view host, std::uint16_t port) {
  std::string handshake = encode_varint(kStatusPacketId);
  handshake += encode_varint(kAnyProtocolVersion);
  handshake += encode_varint(static_cast<std::int32_t>(host.size()));
  handshake += host;
  // High byte first: port 25565 is 0x63DD and goes out as 63 DD.
  handshake.push_back(static_cast<char>(port >> 8));
  handshake.push_back(static_cast<char>(port & 0xFF));
  handshake += encode_varint(kNextStateStatus);
  return frame(handshake) + frame(encode_varint(kStatusPacketId));
}

Result<std::optional<std::string_view>> status_json_from(std::string_view received) {
  using Pending = std::optional<std::string_view>;
  if (received.size() > kMaxStatusReplyBytes) return fail("Respuesta de estado demasiado grande.");
  QUARN_TRY(const std::optional<DecodedVarInt> length, decode_varint(received, 0));
  if (!length) return Pending();
  // A negative length is a huge one as an unsigned number.
  const auto packet_length = static_cast<std::uint32_t>(length->value);
  if (packet_length > kMaxStatusReplyBytes) return fail("Tamaño de paquete inválido.");
  if (received.size() < length->length + packet_length) return Pending();

  const std::string_view packet = received.substr(length->length, packet_length);
  QUARN_TRY(const std::optional<DecodedVarInt> id, decode_varint(packet, 0));
  // The packet is complete here, so a number cut short is an error and not a reason to wait for
  // more bytes.
  if (!id) return fail("Paquete incompleto.");
  if (id->value != kStatusPacketId) return fail("ID de paquete inesperado.");
  QUARN_TRY(const std::optional<DecodedVarInt> json_length, decode_varint(packet, id->length));
  if (!json_length) return fail("Longitud JSON incompleta.");
  if (json_length->value < 0) return fail("Longitud JSON negativa.");
  const std::size_t json_start = id->length + json_length->length;
  // Both numbers were decoded inside the packet, so json_start cannot exceed its size and the
  // subtraction cannot wrap. Bytes left after the JSON are ignored.
  if (static_cast<std::size_t>(json_length->value) > packet.size() - json_start)
    return fail("Payload JSON truncado.");
  return Pending(packet.substr(json_start, static_cast<std::size_t>(json_length->value)));
}

Result<PlayerCounts> player_counts_from(std::string_view json_text) {
  QUARN_TRY(const nlohmann::json document, json::parse(json_text));
  PlayerCounts counts;
  // Valid JSON without usable counts still means the server answered: it is shown online with 0 of
  // 0 players.
  if (!document.is_object()) return counts;
  const auto players = document.find("players");
  if (players == document.end() || !players->is_object()) return counts;
  counts.online = count_of(*players, "online");
  counts.max = count_of(*players, "max");
  return counts;
}

Result<ServerStatus> ping_minecraft_server(std::string_view address, std::chrono::milliseconds deadline) {
  QUARN_TRY(const ServerAddress target, parse_server_address(address));
  // One starting point serves both the deadline and the latency, which therefore includes lookup
  // and connection time.
  const auto start = std::chrono::steady_clock::now();
  auto counts = exchange_status(target, start + deadline);
  if (!counts) return ServerStatus{};
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  return ServerStatus{true, counts->online, counts->max, static_cast<std::uint64_t>(elapsed.count())};
}

}  // namespace quarn::servers
