#pragma once
// Module servers, file by file:
//   status_ping.h — the status exchange under one deadline
//   address.h — a server address as the user types it
//   tcp_connection.h — a TCP connection whose every step waits until one deadline
//   varint.h — the protocol's variable-length integers
//   commands.h — binds the module's commands
//
// The server list ping: one TCP exchange (handshake, status request, status reply) under one
// deadline, answered as whether the server answered, its player counts and the time it took.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "json/json.h"
#include "servers/address.h"

namespace quarn::servers {

inline constexpr std::chrono::milliseconds kPingDeadline{4500};
// The most of a reply that is ever held, length prefix and anything behind the packet included.
inline constexpr std::size_t kMaxStatusReplyBytes = 131072;
inline constexpr std::size_t kReadChunkBytes = 4096;

// Online with all three numbers, or offline with the three absent.
struct ServerStatus {
  bool online = false;
  std::optional<std::uint32_t> players;
  std::optional<std::uint32_t> max_players;
  std::optional<std::uint64_t> latency;  // whole milliseconds

  static constexpr auto json_fields() {
    using namespace quarn::json;
    return record<ServerStatus>("ServerStatus", required("online", &ServerStatus::online),
                                optional("players", &ServerStatus::players),
                                optional("maxPlayers", &ServerStatus::max_players),
                                optional("latency", &ServerStatus::latency));
  }
};

// The handshake (protocol -1, next state status) and the status request, in one buffer.
std::string build_status_request(std::string_view host, std::uint16_t port);

// The JSON bytes of the status packet once `received` holds all of it; nothing while more is
// needed; or the reason the reply cannot be a status packet.
Result<std::optional<std::string_view>> status_json_from(std::string_view received);

struct PlayerCounts {
  std::uint32_t online = 0;
  std::uint32_t max = 0;
};

// players.online and players.max of a status document; a member that is not a non-negative
// integer counts 0 (its low 32 bits are taken). Fails only when the text is no JSON.
Result<PlayerCounts> player_counts_from(std::string_view json_text);

// Asks the server at `address` for its status. Only an address that cannot be a server address
// is an error; whatever happens on the network answers the offline status. `deadline` bounds the
// whole attempt: lookup, connection, write and read.
Result<ServerStatus> ping_minecraft_server(std::string_view address,
                                           std::chrono::milliseconds deadline = kPingDeadline);

}  // namespace quarn::servers
