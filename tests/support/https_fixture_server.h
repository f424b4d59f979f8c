#pragma once
// A loopback HTTPS server for network tests, reached under the real host names through the
// client's connect-to seam. It runs in-process (OpenSSL, one thread per connection, keep-alive)
// with a throwaway CA and a leaf certificate that `openssl` makes when the server starts.
//
//   test::HttpsFixtureServer server;                       // listens on 127.0.0.1:<free port>
//   server.add_body("/mc/game/version_manifest_v2.json", json_text);
//   auto overrides = server.network_overrides();           // every known host → this server
//   auto client = security::build_http_client(30, &overrides);
//   ... server.requests() holds what arrived.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/network_overrides.h"

namespace quarn::test {

struct FixtureHeader {
  std::string name;
  std::string value;
};

struct RecordedRequest {
  std::string method;
  std::string host;    // the Host header, without port
  std::string target;  // as sent: path plus "?query"
  std::string path;
  std::string query;  // without "?"
  std::vector<FixtureHeader> headers;
  std::string body;

  std::optional<std::string> header(std::string_view name) const;  // case-insensitive
};

// What a route answers.
struct FixtureResponse {
  enum class Framing {
    Length,          // Content-Length = body size
    Chunked,         // Transfer-Encoding: chunked, no Content-Length
    CloseDelimited,  // no length at all; the connection closes after the body
    FalseLength,     // Content-Length = declared_length, then the body as is, then close
  };
  int status = 200;
  std::string reason;  // empty: a standard phrase
  std::vector<FixtureHeader> headers;
  std::shared_ptr<const std::string> body = std::make_shared<const std::string>();
  std::optional<std::filesystem::path> file;  // streamed from disk instead of `body`
  Framing framing = Framing::Length;
  std::uint64_t declared_length = 0;   // FalseLength only
  std::size_t chunk_size = 64 * 1024;  // piece size of the body writes
  std::chrono::milliseconds delay_before_head{0};
  std::chrono::milliseconds delay_between_chunks{0};

  static FixtureResponse text(std::string body, std::string content_type = "application/octet-stream");
  static FixtureResponse json(std::string body) { return text(std::move(body), "application/json"); }
  static FixtureResponse status_only(int status, std::string body = {});
};

using FixtureHandler = std::function<FixtureResponse(const RecordedRequest&)>;

class HttpsFixtureServer {
 public:
  // Extra host names for the certificate; the hosts of every allow-list are always in it.
  explicit HttpsFixtureServer(std::vector<std::string> extra_hosts = {});
  ~HttpsFixtureServer();
  HttpsFixtureServer(const HttpsFixtureServer&) = delete;
  HttpsFixtureServer& operator=(const HttpsFixtureServer&) = delete;

  std::uint16_t port() const;
  const std::string& ca_pem() const;                    // the throwaway CA, PEM
  std::filesystem::path ca_file() const;                // the same, as a file (for curl, quarn-invoke)
  std::string connect_to(std::string_view host) const;  // "host:443:127.0.0.1:PORT"
  // Overrides that trust the CA and send the given hosts (default: every certificate host) here.
  framework::NetworkOverrides network_overrides(std::vector<std::string> hosts = {}) const;
  // "https://host/path" helper.
  static std::string url(std::string_view host, std::string_view path_and_query);

  // Routes: matched by exact path (query ignored), optionally by method and Host too; the latest
  // matching route wins. Unmatched requests get 404.
  void route(std::string path, FixtureHandler handler, std::string method = {}, std::string host = {});
  void add(std::string path, FixtureResponse response, std::string method = {}, std::string host = {});
  void add_body(std::string path, std::string body, std::string content_type = "application/octet-stream");
  void add_file(std::string path, std::filesystem::path file);
  // Every file below `dir` served under `prefix` + its relative path ("/" separators).
  void add_directory(std::string prefix, std::filesystem::path dir);
  void add_status(std::string path, int status, std::string body = {});
  void add_redirect(std::string path, int status, std::string location);
  void add_chunked(std::string path, std::string body, std::size_t chunk_size = 4096);
  void add_slow(std::string path, std::string body, std::size_t chunk_size, std::chrono::milliseconds delay);
  void add_false_length(std::string path, std::uint64_t declared_length, std::string body);

  std::vector<RecordedRequest> requests() const;
  std::size_t request_count() const;
  std::size_t connection_count() const;       // TCP connections accepted so far
  std::size_t open_connection_count() const;  // accepted and not yet closed
  void clear_requests();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Every host name of every allow-list the program knows, for the test certificate.
const std::vector<std::string>& known_hosts();

}  // namespace quarn::test
