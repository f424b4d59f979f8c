#include "servers/tcp_connection.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace quarn::servers {

namespace {

constexpr const char* kDeadlinePassed = "Tiempo de espera agotado.";

struct Endpoint {
  sockaddr_storage address{};
  socklen_t length = 0;
  int family = AF_UNSPEC;
};

// Milliseconds left until the deadline, for poll(2); 0 once it has passed.
int millis_left(Deadline deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) return 0;
  // Round up so that a wait never ends just short of the deadline and spins.
  return static_cast<int>(std::min<std::chrono::milliseconds::rep>(left.count() + 1, 1'000'000));
}

// Waits for `events` on `fd`; false when the deadline passed first.
bool wait_for(int fd, short events, Deadline deadline) {
  while (true) {
    const int timeout = millis_left(deadline);
    if (timeout == 0) return false;
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, timeout);
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return true;  // the following call reports the error
  }
}

std::optional<Endpoint> literal_endpoint(const std::string& host, std::uint16_t port) {
  Endpoint e;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&e.address);
  if (inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(port);
    e.length = sizeof(sockaddr_in);
    e.family = AF_INET;
    return e;
  }
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&e.address);
  if (inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(port);
    e.length = sizeof(sockaddr_in6);
    e.family = AF_INET6;
    return e;
  }
  return std::nullopt;
}

// The system lookup blocks for as long as the resolver likes, so it runs on a thread of its own
// and the caller waits for it only until the deadline. A lookup that is given up on finishes in
// the background; it holds nothing but its own copy of the request and of its answer.
struct Lookup {
  std::mutex mutex;
  std::condition_variable done_cv;
  bool done = false;
  std::vector<Endpoint> endpoints;
};

Result<std::vector<Endpoint>> resolve(const std::string& host, std::uint16_t port, Deadline deadline) {
  if (auto literal = literal_endpoint(host, port)) return std::vector<Endpoint>{*literal};

  auto lookup = std::make_shared<Lookup>();
  try {
    std::thread([lookup, host, port] {
      std::vector<Endpoint> found;
      try {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_protocol = IPPROTO_TCP;
        addrinfo* list = nullptr;
        if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list) == 0) {
          const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owned(list, &::freeaddrinfo);
          for (addrinfo* a = list; a; a = a->ai_next) {
            if (a->ai_addrlen > sizeof(sockaddr_storage)) continue;
            Endpoint e;
            std::memcpy(&e.address, a->ai_addr, a->ai_addrlen);
            e.length = a->ai_addrlen;
            e.family = a->ai_family;
            found.push_back(e);
          }
        }
      } catch (const std::bad_alloc&) {
        found.clear();  // no addresses: the attempt fails
      }
      std::lock_guard lock(lookup->mutex);
      lookup->endpoints = std::move(found);
      lookup->done = true;
      lookup->done_cv.notify_all();
    }).detach();
  } catch (const std::system_error& e) {
    return fail(std::string("No se pudo resolver el host: ") + e.what());
  }

  std::unique_lock lock(lookup->mutex);
  if (!lookup->done_cv.wait_until(lock, deadline, [&] { return lookup->done; })) return fail(kDeadlinePassed);
  if (lookup->endpoints.empty()) return fail("No se pudo resolver el host.");
  return std::move(lookup->endpoints);
}

// One connection attempt; the socket on success.
Result<platform::UniqueFd> connect_to(const Endpoint& e, Deadline deadline, bool& deadline_passed) {
  platform::UniqueFd socket(::socket(e.family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!socket) return fail(std::strerror(errno));
  const int fd = socket.get();
  const auto failed = [](int err) { return fail(std::strerror(err)); };
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&e.address), e.length) == 0) return socket;
  if (errno != EINPROGRESS && errno != EINTR) return failed(errno);
  if (!wait_for(fd, POLLOUT, deadline)) {
    deadline_passed = true;
    return failed(ETIMEDOUT);
  }
  int err = 0;
  socklen_t len = sizeof err;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return failed(errno);
  if (err != 0) return failed(err);
  return socket;
}

}  // namespace

Result<TcpConnection> TcpConnection::open(const std::string& host, std::uint16_t port, Deadline deadline) {
  QUARN_TRY(const std::vector<Endpoint> endpoints, resolve(host, port, deadline));
  std::string last_error = "No se pudo conectar.";
  for (const Endpoint& e : endpoints) {
    bool deadline_passed = false;
    auto fd = connect_to(e, deadline, deadline_passed);
    if (fd) return TcpConnection(std::move(*fd), deadline);
    if (deadline_passed) return fail(kDeadlinePassed);
    last_error = fd.error();
  }
  return fail(last_error);
}

Result<void> TcpConnection::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    if (millis_left(deadline_) == 0) return fail(kDeadlinePassed);
    const ssize_t n = ::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n == 0) return fail("El servidor no aceptó la petición.");
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return fail(std::strerror(errno));
    if (!wait_for(fd_.get(), POLLOUT, deadline_)) return fail(kDeadlinePassed);
  }
  return {};
}

Result<std::size_t> TcpConnection::read_some(char* buffer, std::size_t size) {
  while (true) {
    // Also when bytes keep coming without a pause: the deadline bounds the whole exchange.
    if (millis_left(deadline_) == 0) return fail(kDeadlinePassed);
    const ssize_t n = ::recv(fd_.get(), buffer, size, 0);
    if (n > 0) return static_cast<std::size_t>(n);
    if (n == 0) return fail("Conexión cerrada por el servidor.");
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return fail(std::strerror(errno));
    if (!wait_for(fd_.get(), POLLIN, deadline_)) return fail(kDeadlinePassed);
  }
}

}  // namespace quarn::servers
