#pragma once
// A TCP connection whose every step (lookup, connect, write, read) waits at most until one
// deadline shared by the whole exchange.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace quarn::servers {

using Deadline = std::chrono::steady_clock::time_point;

class TcpConnection {
 public:
  // Resolves `host` (an IPv4 or IPv6 literal is used as it is) and connects to its addresses one
  // after another, in the order the lookup gave them; the first that connects is kept.
  static Result<TcpConnection> open(const std::string& host, std::uint16_t port, Deadline deadline);

  TcpConnection(TcpConnection&& other) noexcept;
  TcpConnection& operator=(TcpConnection&& other) noexcept;
  TcpConnection(const TcpConnection&) = delete;
  TcpConnection& operator=(const TcpConnection&) = delete;
  ~TcpConnection();

  // Every byte, or a failure (a write that takes nothing fails too).
  Result<void> write_all(std::string_view bytes);
  // At least one byte into `buffer`; a closed connection is a failure.
  Result<std::size_t> read_some(char* buffer, std::size_t size);

 private:
  TcpConnection(int fd, Deadline deadline) : fd_(fd), deadline_(deadline) {}
  int fd_ = -1;
  Deadline deadline_;
};

}  // namespace quarn::servers
