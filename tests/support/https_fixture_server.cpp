/*
 * Answers HTTPS requests with prepared responses on a free loopback port, so that a client can be
 * pointed at it instead of the real hosts. One thread accepts, and a connection gets a thread of
 * its own that reads a request, logs it, finds its route and writes the answer, again and again
 * until one side ends it. One mutex guards the routes, the log and the connection lists; a second
 * one serves the pauses, so that a stop can cut them short. The certificates come from a CA that
 * the openssl program makes once per process, and a client has to be given that CA to accept the
 * server.
 */
#include "support/https_fixture_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <fstream>
#include <list>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "base/ascii.h"
#include "curseforge/hosts.h"
#include "install/hosts.h"
#include "java/hosts.h"
#include "modrinth/hosts.h"
#include "skins/hosts.h"

extern char** environ;

namespace quarn::test {

namespace fs = std::filesystem;

namespace {

// Strips a trailing "\r" too, because the head is split at "\n" alone and its lines keep the other
// half of the line end.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

std::string_view standard_reason(int status) {
  switch (status) {
    case 100:
      return "Continue";
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 204:
      return "No Content";
    case 206:
      return "Partial Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 429:
      return "Too Many Requests";
    case 500:
      return "Internal Server Error";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    default:
      return "Status";
  }
}

// Runs a program (no shell) and waits for it; false when it cannot start or fails.
bool run(const std::vector<std::string>& args, const fs::path& log) {
  std::vector<char*> argv;
  // The pointers lead into the strings of `args`, which outlive the spawn.
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard output and standard error are opened separately on the same log; appending keeps
  // them, and later runs, from overwriting one another.
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  int status = 0;
  // A signal can interrupt the wait. Without the retry `status` would still be 0, which reads as a
  // clean exit.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The throwaway CA and leaf certificates of this test process, made once with `openssl`.
struct CertificateStore {
  fs::path dir;
  std::string ca_pem;
  std::map<std::string, std::pair<fs::path, fs::path>> leaves;  // SAN list → (cert, key)
  std::mutex mutex;

  CertificateStore() {
    std::random_device rd;
    // The process id and a random number keep test processes that run side by side out of each
    // other's folder.
    dir = fs::temp_directory_path() /
          ("quarn-fixture-ca-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
    fs::create_directories(dir);
    const fs::path log = dir / "openssl.log";
    // The key is left unencrypted (-nodes), so openssl does not stop to ask for a passphrase.
    const bool ok = run({"openssl",
                         "req",
                         "-x509",
                         "-newkey",
                         "ec",
                         "-pkeyopt",
                         "ec_paramgen_curve:prime256v1",
                         "-nodes",
                         "-keyout",
                         (dir / "ca.key").string(),
                         "-out",
                         (dir / "ca.pem").string(),
                         "-days",
                         "2",
                         "-subj",
                         "/CN=Quarn Fixture Test CA",
                         "-addext",
                         "basicConstraints=critical,CA:TRUE",
                         "-addext",
                         "keyUsage=critical,keyCertSign,cRLSign"},
                        log);
    // A throwing constructor gets no destructor call, so the folder stays and the log named here
    // can still be read.
    if (!ok) throw std::runtime_error("openssl could not make the test CA; see " + log.string());
    ca_pem = read_text(dir / "ca.pem");
  }
  ~CertificateStore() {
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  // Makes a certificate for this list of hosts, or hands back the one made earlier. The cache key
  // is the joined list, "a.test,b.test," for two hosts, so the same hosts in another order get a
  // new certificate. The mutex is held while openssl runs, so two servers starting together cannot
  // write the same files.
  std::pair<fs::path, fs::path> leaf_for(const std::vector<std::string>& hosts) {
    std::string key;
    for (const auto& h : hosts) key += h + ",";
    std::lock_guard lock(mutex);
    if (auto it = leaves.find(key); it != leaves.end()) return it->second;
    // The map only grows, so its size is a number that no finished certificate has: leaf0 first,
    // then leaf1.
    const std::string n = std::to_string(leaves.size());
    const fs::path cert = dir / ("leaf" + n + ".pem"), pkey = dir / ("leaf" + n + ".key");
    const fs::path csr = dir / ("leaf" + n + ".csr"), ext = dir / ("leaf" + n + ".ext");
    {
      // The block closes the stream, and so flushes the file, before openssl reads it.
      std::ofstream e(ext);
      e << "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n"
        << "subjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid,issuer\nsubjectAltName=IP:127.0.0.1";
      for (const auto& h : hosts) e << ",DNS:" << h;
      e << "\n";
    }
    const fs::path log = dir / "openssl.log";
    // The first run makes the key and a signing request, the second signs that request with the
    // CA; if the first fails, the second is not started.
    bool ok = run({"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                   "-keyout", pkey.string(), "-out", csr.string(), "-subj", "/CN=quarn-fixture-server"},
                  log) &&
              run({"openssl", "x509", "-req", "-in", csr.string(), "-CA", (dir / "ca.pem").string(), "-CAkey",
                   (dir / "ca.key").string(), "-CAcreateserial", "-out", cert.string(), "-days", "2",
                   "-extfile", ext.string()},
                  log);
    if (!ok) throw std::runtime_error("openssl could not make the test certificate; see " + log.string());
    leaves[key] = {cert, pkey};
    return leaves[key];
  }
};

CertificateStore& certificates() {
  // Made at the first call, which the language guards against concurrent callers, and removed with
  // its folder when the process exits normally.
  static CertificateStore store;
  return store;
}

}  // namespace

const std::vector<std::string>& known_hosts() {
  // A host named by several lists is kept once, at its first place. The order is the same at each
  // call, which lets servers without extra hosts share one certificate.
  static const std::vector<std::string> hosts = [] {
    std::vector<std::string> all;
    auto add = [&](const auto& list) {
      for (std::string_view h : list)
        if (std::find(all.begin(), all.end(), h) == all.end()) all.emplace_back(h);
    };
    add(install::GAME_DOWNLOAD_HOSTS);
    add(java::JAVA_HOSTS);
    add(skins::SKIN_HOSTS);
    add(modrinth::MODRINTH_API_HOSTS);
    add(modrinth::MODRINTH_CDN_HOSTS);
    add(modrinth::MODPACK_DOWNLOAD_HOSTS);
    add(curseforge::CURSEFORGE_API_HOSTS);
    add(curseforge::CURSEFORGE_CDN_HOSTS);
    // The sign-in chain's fixed endpoints.
    add(std::vector<std::string_view>{"login.microsoftonline.com", "login.live.com", "user.auth.xboxlive.com",
                                      "xsts.auth.xboxlive.com", "api.minecraftservices.com"});
    return all;
  }();
  return hosts;
}

// Names are compared without regard to case, and the first of several equal headers is the one
// returned.
std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  for (const auto& h : headers)
    if (equal_ignoring_ascii_case(h.name, name)) return h.value;
  return std::nullopt;
}

FixtureResponse FixtureResponse::text(std::string body, std::string content_type) {
  FixtureResponse r;
  // Shared and constant, so copying a response for each request copies a pointer and not the body.
  r.body = std::make_shared<const std::string>(std::move(body));
  r.headers.push_back({"Content-Type", std::move(content_type)});
  return r;
}

FixtureResponse FixtureResponse::status_only(int status, std::string body) {
  FixtureResponse r = text(std::move(body), "text/plain");
  r.status = status;
  return r;
}

// The state the threads share. It lives behind a pointer whose address does not change, and the
// destructor joins the threads before it goes.
struct HttpsFixtureServer::Impl {
  struct Route {
    // An empty method or host matches any; the path has to be equal and does not include the
    // query.
    std::string method, host, path;
    FixtureHandler handler;
  };

  std::vector<std::string> hosts;
  std::uint16_t port = 0;
  int listen_fd = -1;
  SSL_CTX* ctx = nullptr;
  fs::path ca_file;

  std::atomic<bool> stopping{false};
  std::mutex stop_mutex;
  std::condition_variable stop_cv;

  mutable std::mutex mutex;  // routes, log, connections
  std::vector<Route> routes;
  std::vector<RecordedRequest> log;
  // Connections being served, kept so that the destructor can wake threads blocked on them.
  std::set<int> open_fds;
  std::list<std::thread> workers;
  std::vector<std::thread::id> finished;  // workers that may be joined
  // Accepted since the start; it does not go down when a connection ends.
  std::size_t connections = 0;
  std::thread acceptor;

  // Waits `d`, or less when the server is stopping; false then.
  bool pause(std::chrono::milliseconds d) {
    if (d.count() <= 0) return !stopping;
    std::unique_lock lock(stop_mutex);
    // wait_for answers the predicate's value, which is true on a stop, so a pause that ran its
    // full time gives true here.
    return !stop_cv.wait_for(lock, d, [&] { return stopping.load(); });
  }

  void accept_loop() {
    while (!stopping) {
      // Blocks until a client connects or the destructor shuts the listening socket down, which
      // makes the call fail.
      const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) {
        if (stopping) break;
        // An interrupted call or a client that gave up in the queue says nothing about the
        // listening socket, so the loop goes on; other errors end it.
        if (errno == EINTR || errno == ECONNABORTED) continue;
        break;
      }
      const int one = 1;
      // Sends small pieces at once instead of gathering them, so that paced answers reach the
      // client piece by piece.
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      std::lock_guard lock(mutex);
      // Looked at again because the stop may have begun while accept was returning; such a
      // connection gets no worker.
      if (stopping) {
        ::close(fd);
        break;
      }
      ++connections;
      open_fds.insert(fd);
      // Threads of connections that have ended are joined here, so a long run (thousands of
      // downloads with connection churn) does not pile them up.
      for (std::thread::id id : finished) {
        auto it = std::find_if(workers.begin(), workers.end(),
                               [&](const std::thread& t) { return t.get_id() == id; });
        if (it != workers.end()) {
          // Joining with the mutex held cannot deadlock: a worker reports itself finished in its
          // last locked section and afterwards only closes its socket.
          it->join();
          workers.erase(it);
        }
      }
      finished.clear();
      // Started under the lock, so the worker is in the list before it can report itself finished.
      workers.emplace_back([this, fd] { serve_connection(fd); });
    }
  }

  // Runs a connection from handshake to close. SSL_set_fd leaves the descriptor with the caller,
  // so SSL_free does not close it and this function does so itself. A failed handshake skips
  // straight to the cleanup.
  void serve_connection(int fd) {
    SSL* ssl = SSL_new(ctx);
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) == 1) {
      // Kept across requests: bytes read past the end of one are the start of the next.
      std::string buffer;
      try {
        while (!stopping && serve_one(ssl, buffer)) {
        }
      } catch (const std::exception&) {
        // A malformed request or a throwing handler ends this connection only.
      }
      // Sends the TLS closing notice, which lets a client tell a body that ends with the
      // connection from one that was cut off.
      SSL_shutdown(ssl);
    }
    SSL_free(ssl);
    ERR_clear_error();
    {
      std::lock_guard lock(mutex);
      // Removed before the descriptor is closed. After the close the kernel may give the same
      // number to a new connection, whose entry would then be erased instead.
      open_fds.erase(fd);
      finished.push_back(std::this_thread::get_id());
    }
    ::close(fd);
  }

  bool read_more(SSL* ssl, std::string& buffer) {
    char chunk[16384];
    const int n = SSL_read(ssl, chunk, sizeof chunk);
    // Covers the client's orderly close, an error, and the shutdown of the socket by the
    // destructor.
    if (n <= 0) return false;
    buffer.append(chunk, static_cast<std::size_t>(n));
    return true;
  }

  bool write_all(SSL* ssl, std::string_view data) {
    while (!data.empty()) {
      // SSL_write takes its length as an int, so a long body goes out in steps of at most 1 MiB.
      const int n =
          SSL_write(ssl, data.data(), static_cast<int>(std::min<std::size_t>(data.size(), 1 << 20)));
      if (n <= 0) return false;
      data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  // Reads one request, answers it; false when the connection is to end.
  bool serve_one(SSL* ssl, std::string& buffer) {
    std::size_t head_end;
    // The buffer is searched before anything is read, as it may already hold a whole request. A
    // head that has not ended after more than 1 MiB ends the connection.
    while ((head_end = buffer.find("\r\n\r\n")) == std::string::npos) {
      if (buffer.size() > (1 << 20) || !read_more(ssl, buffer)) return false;
    }
    RecordedRequest req;
    std::istringstream head(buffer.substr(0, head_end));
    buffer.erase(0, head_end + 4);
    std::string line;
    std::getline(head, line);
    {
      std::istringstream first(line);
      std::string version;
      // "GET /a?b=1 HTTP/1.1" gives the method "GET" and the target "/a?b=1"; splitting at white
      // space drops the "\r" as well.
      first >> req.method >> req.target >> version;
    }
    while (std::getline(head, line)) {
      // The first colon divides, so "Host: a.test:443" keeps its port in the value. A line without
      // a colon is passed over.
      const auto colon = line.find(':');
      if (colon == std::string::npos) continue;
      req.headers.push_back({std::string(trim(std::string_view(line).substr(0, colon))),
                             std::string(trim(std::string_view(line).substr(colon + 1)))});
    }
    const auto q = req.target.find('?');
    // "/a?b=1" gives the path "/a" and the query "b=1". Without a "?" the position is npos and the
    // whole target is the path.
    req.path = req.target.substr(0, q);
    if (q != std::string::npos) req.query = req.target.substr(q + 1);
    req.host = req.header("Host").value_or("");
    // Cuts the port off, "a.test:443" to "a.test", so that routes can name the bare host. A
    // bracketed IPv6 address is left alone, since its last colon may be part of the address.
    if (auto c = req.host.rfind(':'); c != std::string::npos && req.host.find(']') == std::string::npos)
      req.host.erase(c);
    for (char& c : req.host) c = ascii_lower(c);

    // A client that sends this header holds its body back for the interim answer, so it has to go
    // out before the body is read.
    if (auto expect = req.header("Expect"); expect && equal_ignoring_ascii_case(*expect, "100-continue"))
      if (!write_all(ssl, "HTTP/1.1 100 Continue\r\n\r\n")) return false;
    // Chunked framing is looked for first and wins when a length is given too. With neither header
    // the request has no body.
    if (auto te = req.header("Transfer-Encoding"); te && equal_ignoring_ascii_case(*te, "chunked")) {
      if (!read_chunked_body(ssl, buffer, req.body)) return false;
    } else if (auto cl = req.header("Content-Length")) {
      // Text that is not a number throws, and serve_connection then ends this connection alone.
      const std::size_t length = std::stoull(*cl);
      while (buffer.size() < length)
        if (!read_more(ssl, buffer)) return false;
      req.body = buffer.substr(0, length);
      buffer.erase(0, length);
    }
    const bool client_closes =
        req.header("Connection") && equal_ignoring_ascii_case(*req.header("Connection"), "close");

    FixtureHandler handler;
    {
      std::lock_guard lock(mutex);
      // Logged before the route is looked up, so requests that end in a 404 are recorded too, and
      // a client that has its answer can count on its request being in the log.
      log.push_back(req);
      // Searched from the newest route back, so adding a path again overrides the earlier entry.
      for (auto it = routes.rbegin(); it != routes.rend(); ++it) {
        if (it->path == req.path && (it->method.empty() || it->method == req.method) &&
            (it->host.empty() || equal_ignoring_ascii_case(it->host, req.host))) {
          // Copied out and called without the lock: a handler may then add routes or read the log,
          // and a slow one does not hold up other connections.
          handler = it->handler;
          break;
        }
      }
    }
    FixtureResponse response = handler ? handler(req) : FixtureResponse::status_only(404, "not found");
    // The answer is written first, so a client that asked to close still gets it.
    return write_response(ssl, req, response) && !client_closes;
  }

  // Takes "5\r\nhello\r\n0\r\n\r\n" apart like this: size 5, three bytes dropped, "hello"
  // appended, seven bytes dropped; then size 0, whose closing line end is read too, so that the
  // buffer starts at the next request.
  bool read_chunked_body(SSL* ssl, std::string& buffer, std::string& body) {
    while (true) {
      std::size_t eol;
      while ((eol = buffer.find("\r\n")) == std::string::npos)
        if (!read_more(ssl, buffer)) return false;
      // The size is hexadecimal, "1a" being 26. Parsing stops at the first other character, so an
      // extension after ";" is ignored.
      const std::size_t size = std::stoull(buffer.substr(0, eol), nullptr, 16);
      buffer.erase(0, eol + 2);
      while (buffer.size() < size + 2)
        if (!read_more(ssl, buffer)) return false;
      body.append(buffer, 0, size);
      buffer.erase(0, size + 2);
      if (size == 0) return true;  // no trailers are sent by our clients
    }
  }

  // Writes the head and then the body in pieces. The result says whether the connection can carry
  // another request: false after a failed write, a stop, or a framing that ends with the
  // connection.
  bool write_response(SSL* ssl, const RecordedRequest& req, const FixtureResponse& r) {
    if (!pause(r.delay_before_head)) return false;
    std::uint64_t body_size = r.body ? r.body->size() : 0;
    // A file takes precedence over a body. Its size is read for each answer, so the file may
    // change between requests. If it is gone, the 500 sent instead has no file, so the call does
    // not repeat itself further.
    if (r.file) {
      std::error_code ec;
      body_size = fs::file_size(*r.file, ec);
      if (ec) return write_response(ssl, req, FixtureResponse::status_only(500, "fixture file missing"));
    }
    // Such an answer still gets its framing header in the head; just the body bytes are left out.
    const bool no_body = req.method == "HEAD" || r.status == 204 || r.status == 304;
    std::string head = "HTTP/1.1 " + std::to_string(r.status) + " " +
                       (r.reason.empty() ? std::string(standard_reason(r.status)) : r.reason) + "\r\n";
    for (const auto& h : r.headers) head += h.name + ": " + h.value + "\r\n";
    bool close_after = false;
    switch (r.framing) {
      case FixtureResponse::Framing::Length:
        head += "Content-Length: " + std::to_string(body_size) + "\r\n";
        break;
      case FixtureResponse::Framing::Chunked:
        head += "Transfer-Encoding: chunked\r\n";
        break;
      case FixtureResponse::Framing::CloseDelimited:
        // No length is announced, so the end of the connection is the sole sign that the body is
        // complete.
        close_after = true;
        break;
      case FixtureResponse::Framing::FalseLength:
        head += "Content-Length: " + std::to_string(r.declared_length) + "\r\n";
        // Closing is what lets the client notice a shortfall: with 100 declared and 10 bytes sent,
        // it reads 10 and then meets the end.
        close_after = true;
        break;
    }
    if (close_after) head += "Connection: close\r\n";
    head += "\r\n";
    if (!write_all(ssl, head)) return false;
    if (no_body) return !close_after;

    const bool chunked = r.framing == FixtureResponse::Framing::Chunked;
    // A piece of 0 bytes would never shorten the rest, and in chunked framing it would end the
    // body early.
    const std::size_t piece = std::max<std::size_t>(1, r.chunk_size);
    // Pauses before all pieces but the first: a 10-byte body in pieces of 4 goes out as 4, 4 and
    // 2, with two pauses.
    auto send_piece = [&](std::string_view data, bool first) {
      if (!first && !pause(r.delay_between_chunks)) return false;
      if (!chunked) return write_all(ssl, data);
      std::ostringstream size;
      // A piece of 262144 bytes is announced as "40000".
      size << std::hex << data.size() << "\r\n";
      return write_all(ssl, size.str() + std::string(data) + "\r\n");
    };
    bool first = true;
    if (r.file) {
      std::ifstream in(*r.file, std::ios::binary);
      std::string chunk(piece, '\0');
      while (in) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        // The last read usually comes up short and sets the stream's fail state, yet its bytes
        // count and are sent before the loop ends. A file that ends exactly at a piece gives one
        // more read of 0 bytes.
        const auto n = static_cast<std::size_t>(in.gcount());
        if (n == 0) break;
        if (!send_piece(std::string_view(chunk.data(), n), first)) return false;
        first = false;
      }
    } else if (r.body) {
      std::string_view rest(*r.body);
      while (!rest.empty()) {
        const auto n = std::min(piece, rest.size());
        if (!send_piece(rest.substr(0, n), first)) return false;
        first = false;
        rest.remove_prefix(n);
      }
    }
    // The empty chunk ends the body; an empty body consists of it alone.
    if (chunked && !write_all(ssl, "0\r\n\r\n")) return false;
    return !close_after;
  }
};

HttpsFixtureServer::HttpsFixtureServer(std::vector<std::string> extra_hosts)
    : impl_(std::make_unique<Impl>()) {
  // A peer that hangs up mid-answer must not kill the test process.
  signal(SIGPIPE, SIG_IGN);
  auto& store = certificates();
  impl_->hosts = known_hosts();
  for (auto& h : extra_hosts)
    if (std::find(impl_->hosts.begin(), impl_->hosts.end(), h) == impl_->hosts.end())
      impl_->hosts.push_back(h);
  // The certificate covers the known hosts and the extra ones, so the host list has to be complete
  // by now.
  const auto [cert, key] = store.leaf_for(impl_->hosts);
  impl_->ca_file = store.dir / "ca.pem";

  impl_->ctx = SSL_CTX_new(TLS_server_method());
  SSL_CTX_set_min_proto_version(impl_->ctx, TLS1_2_VERSION);
  if (SSL_CTX_use_certificate_chain_file(impl_->ctx, cert.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(impl_->ctx, key.c_str(), SSL_FILETYPE_PEM) != 1)
    throw std::runtime_error("fixture server: cannot load its certificate");
  SSL_CTX_set_alpn_select_cb(
      impl_->ctx,
      [](SSL*, const unsigned char** out, unsigned char* outlen, const unsigned char* in, unsigned inlen,
         void*) {
        // ALPN names carry their length in front, 8 for "http/1.1". The array is static because
        // the selected name points into it after the callback has returned. A client that offers
        // no HTTP/1.1 goes on without a negotiated protocol.
        static const unsigned char h11[] = {8, 'h', 't', 't', 'p', '/', '1', '.', '1'};
        unsigned char* selected = nullptr;
        if (SSL_select_next_proto(&selected, outlen, h11, sizeof h11, in, inlen) != OPENSSL_NPN_NEGOTIATED)
          return SSL_TLSEXT_ERR_NOACK;
        *out = selected;
        return SSL_TLSEXT_ERR_OK;
      },
      nullptr);

  impl_->listen_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int one = 1;
  setsockopt(impl_->listen_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free one, which getsockname reads back below, so several servers
  // can run at the same time.
  addr.sin_port = 0;
  if (::bind(impl_->listen_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(impl_->listen_fd, 256) != 0)
    throw std::runtime_error("fixture server: cannot listen on 127.0.0.1");
  socklen_t len = sizeof addr;
  getsockname(impl_->listen_fd, reinterpret_cast<sockaddr*>(&addr), &len);
  impl_->port = ntohs(addr.sin_port);
  // Started last, since the loop uses the context and the socket set up above. Clients that
  // connect before it runs wait in the listen queue.
  impl_->acceptor = std::thread([this] { impl_->accept_loop(); });
}

HttpsFixtureServer::~HttpsFixtureServer() {
  {
    std::lock_guard lock(impl_->stop_mutex);
    // Set under the mutex of the pauses, so a thread between its check and its wait cannot miss
    // the wake-up that follows.
    impl_->stopping = true;
  }
  impl_->stop_cv.notify_all();
  ::shutdown(impl_->listen_fd, SHUT_RDWR);
  // Joined before the listening socket is closed, so accept is not called on a number that may
  // already belong to something else.
  if (impl_->acceptor.joinable()) impl_->acceptor.join();
  ::close(impl_->listen_fd);
  std::list<std::thread> workers;
  {
    std::lock_guard lock(impl_->mutex);
    // Wakes workers blocked in a read or a write. The descriptors in the set are still open, as a
    // worker removes its own before closing it.
    for (int fd : impl_->open_fds) ::shutdown(fd, SHUT_RDWR);
    workers.swap(impl_->workers);
  }
  // Joined without the mutex, which each worker needs for its last step; holding it here would
  // deadlock.
  for (auto& t : workers) t.join();
  SSL_CTX_free(impl_->ctx);
}

std::uint16_t HttpsFixtureServer::port() const {
  return impl_->port;
}
const std::string& HttpsFixtureServer::ca_pem() const {
  return certificates().ca_pem;
}
fs::path HttpsFixtureServer::ca_file() const {
  return impl_->ca_file;
}

std::string HttpsFixtureServer::connect_to(std::string_view host) const {
  return std::string(host) + ":443:127.0.0.1:" + std::to_string(impl_->port);
}

// An empty list stands for all the hosts of this server, the extra ones included. The CA goes
// along because a redirected connection still has its certificate checked.
framework::NetworkOverrides HttpsFixtureServer::network_overrides(std::vector<std::string> hosts) const {
  framework::NetworkOverrides o;
  o.extra_ca_pem = ca_pem();
  for (const auto& h : hosts.empty() ? impl_->hosts : hosts) o.connect_to.push_back(connect_to(h));
  return o;
}

// Names no port, so the client uses 443, the port that connect_to redirects.
std::string HttpsFixtureServer::url(std::string_view host, std::string_view path_and_query) {
  return "https://" + std::string(host) + std::string(path_and_query);
}

// May be called while the server runs. Earlier routes for the path stay in the list and are merely
// found later.
void HttpsFixtureServer::route(std::string path, FixtureHandler handler, std::string method,
                               std::string host) {
  std::lock_guard lock(impl_->mutex);
  impl_->routes.push_back({std::move(method), std::move(host), std::move(path), std::move(handler)});
}

void HttpsFixtureServer::add(std::string path, FixtureResponse response, std::string method,
                             std::string host) {
  route(
      std::move(path), [response = std::move(response)](const RecordedRequest&) { return response; },
      std::move(method), std::move(host));
}

void HttpsFixtureServer::add_body(std::string path, std::string body, std::string content_type) {
  add(std::move(path), FixtureResponse::text(std::move(body), std::move(content_type)));
}

// Notes the path alone: the file is opened when a request comes, so it has to exist until then.
void HttpsFixtureServer::add_file(std::string path, fs::path file) {
  FixtureResponse r;
  r.file = std::move(file);
  r.chunk_size = 256 * 1024;
  add(std::move(path), std::move(r));
}

void HttpsFixtureServer::add_directory(std::string prefix, fs::path dir) {
  // Avoids a doubled slash: "/files/" with the file a/b.txt becomes "/files/a/b.txt".
  if (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
  // The folder is listed once, so a file put there later gets no route.
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    add_file(prefix + "/" + fs::relative(entry.path(), dir).generic_string(), entry.path());
  }
}

void HttpsFixtureServer::add_status(std::string path, int status, std::string body) {
  add(std::move(path), FixtureResponse::status_only(status, std::move(body)));
}

void HttpsFixtureServer::add_redirect(std::string path, int status, std::string location) {
  FixtureResponse r = FixtureResponse::status_only(status, "redirect");
  r.headers.push_back({"Location", std::move(location)});
  add(std::move(path), std::move(r));
}

void HttpsFixtureServer::add_chunked(std::string path, std::string body, std::size_t chunk_size) {
  FixtureResponse r = FixtureResponse::text(std::move(body));
  r.framing = FixtureResponse::Framing::Chunked;
  r.chunk_size = chunk_size;
  add(std::move(path), std::move(r));
}

void HttpsFixtureServer::add_slow(std::string path, std::string body, std::size_t chunk_size,
                                  std::chrono::milliseconds delay) {
  FixtureResponse r = FixtureResponse::text(std::move(body));
  r.chunk_size = chunk_size;
  // Applies between pieces, so a body that fits in one piece is not slowed down.
  r.delay_between_chunks = delay;
  add(std::move(path), std::move(r));
}

void HttpsFixtureServer::add_false_length(std::string path, std::uint64_t declared_length, std::string body) {
  FixtureResponse r = FixtureResponse::text(std::move(body));
  r.framing = FixtureResponse::Framing::FalseLength;
  r.declared_length = declared_length;
  add(std::move(path), std::move(r));
}

std::vector<RecordedRequest> HttpsFixtureServer::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->log;
}

std::size_t HttpsFixtureServer::request_count() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->log.size();
}

// Includes connections whose handshake failed. Compared with the request count, it shows whether a
// client reuses its connections.
std::size_t HttpsFixtureServer::connection_count() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->connections;
}

// Goes down when the worker has cleaned up, which can be a little after the client closed its end.
std::size_t HttpsFixtureServer::open_connection_count() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->open_fds.size();
}

// Empties the log alone; the routes and the connection counts stay.
void HttpsFixtureServer::clear_requests() {
  std::lock_guard lock(impl_->mutex);
  impl_->log.clear();
}

}  // namespace quarn::test
