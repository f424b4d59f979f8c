#pragma once
// A server address as the user types it: a host name, IPv4 text or a bracketed IPv6 literal,
// each with an optional ":port".
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace quarn::servers {

inline constexpr std::uint16_t kDefaultServerPort = 25565;
inline constexpr std::size_t kMaxServerAddressBytes = 253;

struct ServerAddress {
  std::string host;  // as written; an IPv6 literal without brackets, in its compressed form
  std::uint16_t port = kDefaultServerPort;
};

// Texts: "Dirección de servidor inválida." (empty after trimming, too long, or a byte other than
// letters, digits, '-', '.', ':', '[' and ']'), "Formato de dirección de servidor inválido." (not
// a host with an optional decimal port up to 65535), "Host de servidor ausente.".
Result<ServerAddress> parse_server_address(std::string_view address);

}  // namespace quarn::servers
