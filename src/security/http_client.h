#pragma once
// The HTTPS client every operation builds for its requests: fixed user agent, no automatic
// redirects, a 20 s connect time-out, a total time-out per request that also covers the body
// (or, for a file body, a stall bound instead), TLS 1.2+ over HTTP/1.1 only, certificates checked against the
// CA bundle compiled into the program (the system store is never read), proxy variables from the environment
// honoured. One client may serve many requests at once from different threads: they share its pool of
// connections, DNS cache and TLS sessions.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/build_info.h"
#include "base/result.h"
#include "framework/network_overrides.h"

namespace quarn::security {

inline constexpr std::string_view kUserAgent = "QuarnLauncher/" QUARN_VERSION " (C++/Qt)";
inline constexpr std::uint64_t kConnectTimeoutSeconds = 20;

// The bound of a file body, which may take as long as it keeps moving: the transfer fails once
// fewer than `min_bytes_per_second` a second moved over the last `seconds` (the head's wait
// included), and never while bytes keep coming at least that fast.
struct StallBound {
  std::uint64_t min_bytes_per_second = 1024;
  std::uint64_t seconds = 30;
};

// How a request's time is bounded.
enum class TimeBound {
  WholeRequest,  // the total time-out, body included: answers that are small (metadata, API answers)
  Stall,         // the stall bound alone: a file body, whose time grows with its size and the line
};

// The cause of a transfer ended by the stall bound, in the user's words: "el servidor dejó de
// enviar datos (menos de 1 KB/s durante 30 s)".
std::string stall_cause(const StallBound& bound);

// The cause of any other failed transfer, by libcurl's code, in the user's words (libcurl's own
// are English): "no se pudo conectar con el servidor", "se agotó el tiempo de espera" …
std::string transfer_failure_text(int curl_code);

struct HttpHeader {
  std::string name;
  std::string value;
};

// First header of that name, compared ASCII case-insensitively.
std::optional<std::string> find_header(const std::vector<HttpHeader>& headers, std::string_view name);

// The registered English reason phrase of a status code, or "<unknown status code>".
std::string_view reason_phrase(long status);
// "404 Not Found", "599 <unknown status code>".
std::string status_text(long status);

struct HttpRequest {
  std::string method = "GET";  // GET, POST, PUT, DELETE, PATCH...
  std::string url;
  std::vector<HttpHeader> headers;  // sent in this order, after the client's own
  // Sent as is (set Content-Type yourself); POST, PUT and PATCH without one send 0 bytes; GET and
  // HEAD send none.
  std::optional<std::string> body;
  // Stall: no total time-out at all, the client's stall bound instead.
  TimeBound time_bound = TimeBound::WholeRequest;
  // WholeRequest: a total time-out of this request's own where it is shorter than the client's
  // (an answer not worth the operation's longer wait).
  std::optional<std::uint64_t> timeout_seconds;
};

struct ResponseHead {
  long status = 0;
  std::string reason;  // reason_phrase(status), not the server's own text
  std::vector<HttpHeader> headers;
  // The exact body length the server announced; empty for chunked or undeclared bodies.
  std::optional<std::uint64_t> content_length;

  std::optional<std::string> header(std::string_view name) const { return find_header(headers, name); }
};

// Outcome of a streamed request.
struct StreamOutcome {
  enum class Kind {
    Done,        // the whole body was delivered
    Stopped,     // a callback returned false; the caller knows why
    SendFailed,  // no response head arrived
    ReadFailed,  // the body failed after the head
  } kind = Kind::Done;
  std::string cause;
};

struct HttpClientOptions {
  std::uint64_t total_timeout_seconds = 30;
  StallBound stall;  // of the requests bounded by TimeBound::Stall
  std::string user_agent = std::string(kUserAgent);
  // Empty: no separate connect time-out (the total time-out bounds the connection too).
  std::optional<std::uint64_t> connect_timeout_seconds = kConnectTimeoutSeconds;
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;

  // One request whose head goes to `on_head` (called once, before any body byte) and whose body
  // goes to `on_chunk` piece by piece as it arrives. Either callback stops the transfer by
  // returning false; an exception thrown by either ends the transfer, frees its connection and
  // then reaches the caller. Redirects come back as 3xx answers, and the callbacks judge sizes.
  virtual StreamOutcome stream(const HttpRequest& request,
                               const std::function<bool(const ResponseHead&)>& on_head,
                               const std::function<bool(std::string_view)>& on_chunk) const = 0;

  virtual const HttpClientOptions& options() const = 0;
};

// The client of one operation, with the stall bound of its file bodies at 1 KiB/s over 30 s.
// `overrides` is for test code only (extra trusted CA, connect-to, shorter bounds); the product
// passes null. Fails with "No se pudo inicializar el cliente HTTP seguro: " + cause.
Result<std::shared_ptr<HttpClient>> build_http_client(std::uint64_t total_timeout_seconds,
                                                      const framework::NetworkOverrides* overrides = nullptr);

// Same, with other settings (the sign-in code uses its own user agent and no connect time-out).
// Failures carry only the cause; callers put their own context text before it.
Result<std::shared_ptr<HttpClient>> build_http_client_with(
    HttpClientOptions options, const framework::NetworkOverrides* overrides = nullptr);

}  // namespace quarn::security
