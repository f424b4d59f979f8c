#pragma once
// A TCP connection whose every step (lookup, connect, write, read) waits at most until one
// deadline shared by the whole exchange.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "base/result.h"
#include "platform/unique_fd.h"

namespace quarn::servers {

using Deadline = std::chrono::steady_clock::time_point;

class TcpConnection {
 public:
  // Resolves `host` (an IPv4 or IPv6 literal is used as it is) and connects to its addresses one
  // after another, in the order the lookup gave them; the first that connects is kept.
  static Result<TcpConnection> open(const std::string& host, std::uint16_t port, Deadline deadline);

  // Every byte, or a failure (a write that takes nothing fails too).
  Result<void> write_all(std::string_view bytes);
  // At least one byte into `buffer`; a closed connection is a failure.
  Result<std::size_t> read_some(char* buffer, std::size_t size);

 private:
  TcpConnection(platform::UniqueFd fd, Deadline deadline) : fd_(std::move(fd)), deadline_(deadline) {}
  platform::UniqueFd fd_;
  Deadline deadline_;
};

}  // namespace quarn::servers
