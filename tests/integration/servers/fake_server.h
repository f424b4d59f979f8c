/*
 * Plays one scripted TCP conversation on loopback. The constructor binds, listens and starts a
 * thread; that thread accepts a single client, reads until two length-prefixed packets have
 * arrived, passes those bytes to request() through a promise, then runs the behaviour on the
 * socket and closes it. The destructor joins the thread, so an object lives until its connection
 * is over or the 15 s wait for a client has run out. Call request() at most once per object, since
 * a promise gives out its future only once.
 */
#pragma once
// A status server written for the tests: it listens on loopback, takes one connection, reads the
// client's request and then behaves as the test says (answers, drips, stays silent, closes).
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "servers/varint.h"

namespace quarn::test {

class FakeStatusServer {
 public:
  using Behaviour = std::function<void(int fd)>;

  // Binds 127.0.0.1 (or ::1 with `ipv6`) on a free port. `ok()` is false when that is impossible.
  explicit FakeStatusServer(Behaviour behaviour, bool ipv6 = false) : behaviour_(std::move(behaviour)) {
    listener_ = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) return;
    int one = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // Large enough for either family. The port stays zero, which lets the kernel choose one;
    // getsockname() then reads the choice back.
    sockaddr_storage address{};
    socklen_t length = 0;
    if (ipv6) {
      auto* a = reinterpret_cast<sockaddr_in6*>(&address);
      a->sin6_family = AF_INET6;
      a->sin6_addr = in6addr_loopback;
      length = sizeof *a;
    } else {
      auto* a = reinterpret_cast<sockaddr_in*>(&address);
      a->sin_family = AF_INET;
      a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      length = sizeof *a;
    }
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_, 4) != 0) {
      ::close(listener_);
      // Makes ok() false and keeps the destructor from closing the descriptor a second time. No
      // thread is running yet on this path.
      listener_ = -1;
      return;
    }
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                       : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
    // Started once the socket listens, so a client can connect as soon as the constructor returns,
    // even before serve() reaches accept().
    thread_ = std::thread([this] { serve(); });
  }

  ~FakeStatusServer() {
    // Join comes before close because serve() still polls and accepts on listener_.
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) ::close(listener_);
  }

  bool ok() const { return listener_ >= 0; }
  std::uint16_t port() const { return port_; }
  // What the client sent before the behaviour ran (waits for the connection to be served).
  std::string request() { return request_.get_future().get(); }

  // Behaviours.
  static Behaviour reply(std::string bytes) {
    return [bytes](int fd) { send_all(fd, bytes); };
  }
  static Behaviour reply_byte_by_byte(std::string bytes) {
    return [bytes](int fd) {
      int one = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      for (char c : bytes) {
        send_all(fd, std::string(1, c));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    };
  }
  // Says nothing until the client goes away (or 15 s pass).
  static Behaviour silence() {
    return [](int fd) { wait_for_close(fd, 15000); };
  }
  static Behaviour close_at_once() {
    return [](int) {};
  }

  static void send_all(int fd, std::string_view bytes) {
    // send() may take only part of the bytes, so the rest is sent again. MSG_NOSIGNAL turns a
    // client that has already left into an error return instead of a SIGPIPE that would end the
    // test process.
    while (!bytes.empty()) {
      const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  static void wait_for_close(int fd, int timeout_ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    char sink[256];
    while (std::chrono::steady_clock::now() < end) {
      pollfd p{fd, POLLIN, 0};
      // Bytes that arrive are thrown away; zero from recv() means that the client closed.
      if (::poll(&p, 1, 50) > 0 && ::recv(fd, sink, sizeof sink, 0) <= 0) return;
    }
  }

 private:
  void serve() {
    pollfd p{listener_, POLLIN, 0};
    if (::poll(&p, 1, 15000) <= 0) {
      // The promise is fulfilled on the failing paths too, or request() would block for good.
      request_.set_value("");
      return;
    }
    const int fd = ::accept(listener_, nullptr, nullptr);
    if (fd < 0) {
      request_.set_value("");
      return;
    }
    request_.set_value(read_request(fd));
    behaviour_(fd);
    ::close(fd);
  }

  // Two framed packets: the handshake and the status request.
  static std::string read_request(int fd) {
    std::string got;
    char buf[512];
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end && !has_two_packets(got)) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
  }

  static bool has_two_packets(std::string_view got) {
    std::size_t offset = 0;
    for (int i = 0; i < 2; ++i) {
      auto length = servers::decode_varint(got, offset);
      if (!length.ok() || !length->has_value()) return false;
      // A one-byte length of 16 moves the offset by 17, to the start of the next packet. Bytes
      // after the second packet are accepted.
      offset += (*length)->length + static_cast<std::size_t>((*length)->value);
      if (offset > got.size()) return false;
    }
    return true;
  }

  Behaviour behaviour_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::promise<std::string> request_;
  std::thread thread_;
};

}  // namespace quarn::test
