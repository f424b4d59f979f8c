#pragma once
// A client of the X server the window goes to, made before Qt starts: it tells a server that
// refuses this user apart from one that is not there, and it is kept until Qt has a connection of
// its own. An X server with no other client (Xvfb, as xvfb-run starts it) starts afresh whenever
// its last client leaves and drops the connections that come in meanwhile: a check that
// connected and left at once would make Qt's own connection, right after it, fail.
#include <chrono>
#include <string>
#include <string_view>

struct xcb_connection_t;

namespace quarn::app {

// A connection to an X server, closed when this goes (or by `close`).
class XConnection {
 public:
  XConnection() = default;
  explicit XConnection(xcb_connection_t* connection) : connection_(connection) {}
  XConnection(XConnection&& other) noexcept : connection_(other.connection_) { other.connection_ = nullptr; }
  XConnection& operator=(XConnection&& other) noexcept;
  XConnection(const XConnection&) = delete;
  XConnection& operator=(const XConnection&) = delete;
  ~XConnection() { close(); }

  bool open() const { return connection_ != nullptr; }
  // The connection's socket, -1 when closed.
  int fd() const;
  void close();

 private:
  xcb_connection_t* connection_ = nullptr;
};

// What the X server at a display name answered a client that asked to connect as Qt will (the
// X library's own rules for the name, XAUTHORITY and the server's access control).
struct XAnswer {
  enum class Kind {
    Connected,  // `connection` is open
    Silent,     // no server takes a connection there
    Refused,    // the server turned the client away, in `reason` (its own words, as text)
    Dropped,    // the server closed every connection without a word until patience ran out
  };
  Kind kind = Kind::Silent;
  std::string reason;
  XConnection connection;
};

// How long a server that drops connections is asked again: one starting afresh takes well under
// a second, even on a busy machine.
inline constexpr std::chrono::milliseconds kXServerPatience{15'000};

// Connects to the X server of the display name `name` (already known to be well formed). While
// the X library makes its connection a plain one is held open beside it, so that the server is
// never left without a client by this check; a connection dropped without a word (a server
// starting afresh when another client had just left) is made again until `patience` runs out.
XAnswer connect_x_display(std::string_view name, std::chrono::milliseconds patience = kXServerPatience);

}  // namespace quarn::app
