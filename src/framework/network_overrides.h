#pragma once
// Test seam for outgoing HTTPS: an extra trusted CA and connect-to redirections
// ("host:443:127.0.0.1:PORT"). Only test code constructs one; the product never reads
// it from the environment, a flag or a file, so every URL and host check stays real.
#include <string>
#include <vector>

namespace quarn::framework {

struct NetworkOverrides {
  std::string extra_ca_pem;
  std::vector<std::string> connect_to;

  bool empty() const { return extra_ca_pem.empty() && connect_to.empty(); }
};

}  // namespace quarn::framework
