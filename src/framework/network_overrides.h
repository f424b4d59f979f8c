#pragma once
// Test seam for outgoing HTTPS: an extra trusted CA, connect-to redirections
// ("host:443:127.0.0.1:PORT") and shorter time bounds, so that a test proves a bound in seconds.
// Only test code constructs one; the product never reads it from the environment, a flag or a
// file, so every URL and host check stays real and every bound keeps the product's value.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quarn::framework {

struct NetworkOverrides {
  std::string extra_ca_pem;
  std::vector<std::string> connect_to;
  // In place of the total time-out the operation gives its client, and of the stall bound's window.
  std::optional<std::uint64_t> total_timeout_seconds;
  std::optional<std::uint64_t> stall_seconds;

  bool empty() const {
    return extra_ca_pem.empty() && connect_to.empty() && !total_timeout_seconds && !stall_seconds;
  }
};

}  // namespace quarn::framework
