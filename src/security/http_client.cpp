/*
 * Runs HTTPS requests through libcurl and hands each response to the caller's callbacks as it
 * arrives, with failures worded in Spanish. A builder parses the trusted roots into an OpenSSL
 * store and creates a curl share, and the client then owns both. Each request borrows an easy
 * handle from a pool and runs on the calling thread, while the header, body and progress callbacks
 * record what happened in one Transfer on the stack. Once libcurl returns, the handle goes back to
 * the pool and the Transfer's flags, read in a fixed order, decide the outcome.
 */
#include "security/http_client.h"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <array>
#include <charconv>
#include <chrono>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <utility>

#include "base/ascii.h"
#include "security/ca_bundle.h"

namespace quarn::security {

namespace {

// Line ends are stripped at the back, so a bare "\r\n" comes out empty, which
// on_header_line_unguarded takes as the end of a head. The result is a view into the caller's
// buffer.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

bool global_init() {
  // The static runs curl_global_init once even when several threads build their first client
  // together. Its result is kept, so a failure is remembered and not retried.
  static const bool ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ok;
}

// The exact length a response announces: none for chunked bodies; a malformed value counts as
// none (the body is then judged by the bytes that arrive).
std::optional<std::uint64_t> declared_length(const std::vector<HttpHeader>& headers) {
  // With both headers present the chunked framing decides where the body ends, so Content-Length
  // is not consulted.
  if (find_header(headers, "Transfer-Encoding")) return std::nullopt;
  auto value = find_header(headers, "Content-Length");
  if (!value) return std::nullopt;
  std::string_view v = trim(*value);
  std::uint64_t n = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  // The whole value must be digits that fit 64 bits: "1024" gives 1024, while "12, 12" stops at
  // the comma, "+5" fails at the sign and a larger number overflows, which all give none.
  if (v.empty() || ec != std::errc() || end != v.data() + v.size()) return std::nullopt;
  return n;
}

// The stall bound of one transfer, fed the bytes moved so far at every progress call (curl makes
// one about every second even while nothing arrives): a sample a second at most, and the oldest
// kept is the last one at least the bound's window old.
class StallWatch {
 public:
  // least_ is the byte count a whole window must reach: 1024 B/s over 30 s asks for 30720 bytes. A
  // bound of 0 seconds asks for 0, and no count is below that, so it never reports a stall.
  explicit StallWatch(const StallBound& bound)
      : window_(std::chrono::seconds(bound.seconds)), least_(bound.min_bytes_per_second * bound.seconds) {
    // The starting sample makes the window run from construction, so the wait for the connection
    // and the head counts too. It also keeps the deque non-empty for back() and front().
    samples_.push_back({std::chrono::steady_clock::now(), 0});
  }

  // Whether fewer bytes than the bound asks moved over the last window.
  bool stalled(std::uint64_t moved) {
    const auto now = std::chrono::steady_clock::now();
    // Spacing the samples keeps the deque to roughly one entry per second of window, however often
    // curl calls. The loop below drops the front while its successor is old enough: with a 30 s
    // window, at 31 s the sample of second 0 goes and that of second 1 becomes the reference.
    if (now - samples_.back().at >= std::chrono::seconds(1)) samples_.push_back({now, moved});
    while (samples_.size() > 1 && now - samples_[1].at >= window_) samples_.pop_front();
    const Sample& oldest = samples_.front();
    // Until a full window has passed nothing counts as stalled, even when no byte has moved.
    return now - oldest.at >= window_ && moved - oldest.moved < least_;
  }

 private:
  struct Sample {
    std::chrono::steady_clock::time_point at;
    std::uint64_t moved;
  };
  std::chrono::steady_clock::duration window_;
  std::uint64_t least_;
  std::deque<Sample> samples_;
};

// Per-transfer state shared with the curl callbacks.
struct Transfer {
  CURL* easy = nullptr;
  // Both callbacks are borrowed from the arguments of stream, which outlive the transfer.
  const std::function<bool(const ResponseHead&)>* on_head = nullptr;
  const std::function<bool(std::string_view)>* on_chunk = nullptr;
  std::vector<HttpHeader> headers;
  bool head_delivered = false;
  // Set when a callback refuses to go on and also when one throws; error tells the two apart.
  bool stopped = false;
  std::optional<StallWatch> stall;  // for a request bounded by TimeBound::Stall
  bool stalled = false;
  // An exception thrown by a callback is held here and rethrown once libcurl has returned: it
  // must not unwind through libcurl's frames, which would strand the handle and its connection.
  std::exception_ptr error;
};

// libcurl passes one complete header line per call, line end included. Lines gather in t->headers
// until the blank line turns them into a ResponseHead; a return value other than n makes libcurl
// abort the transfer.
std::size_t on_header_line_unguarded(char* data, std::size_t size, std::size_t count, Transfer* t) {
  const std::size_t n = size * count;
  std::string_view line(data, n);
  if (t->head_delivered) return n;  // trailers of a chunked body
  if (line.starts_with("HTTP/")) {  // a new head (after 1xx answers)
    t->headers.clear();
    return n;
  }
  if (trim(line).empty()) {
    long status = 0;
    curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 100 && status < 200) return n;  // interim answer; the real head follows
    ResponseHead head;
    head.status = status;
    head.reason = std::string(reason_phrase(status));
    head.headers = std::move(t->headers);
    // The headers have just been moved out of the Transfer, so the length has to be read from the
    // head itself.
    head.content_length = declared_length(head.headers);
    t->head_delivered = true;
    if (!(*t->on_head)(head)) {
      t->stopped = true;
      // Fewer bytes than given ends the transfer with a write error; stream checks stopped first,
      // so that code is never shown as a network failure.
      return 0;
    }
    return n;
  }
  // In "Content-Length: 42\r\n" the colon is at 14, which gives the name "Content-Length" and the
  // value "42". Later colons stay in the value, and a line without one is dropped.
  const std::size_t colon = line.find(':');
  if (colon != std::string_view::npos)
    t->headers.push_back(
        {std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1)))});
  return n;
}

std::size_t on_header_line(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  try {
    return on_header_line_unguarded(data, size, count, t);
  } catch (...) {
    t->error = std::current_exception();
    t->stopped = true;
    return 0;
  }
}

std::size_t on_body_bytes(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  try {
    if (!(*t->on_chunk)(std::string_view(data, n))) {
      t->stopped = true;
      // Unlike 0, this value cannot be mistaken for the byte count of an empty piece.
      return CURL_WRITEFUNC_ERROR;
    }
  } catch (...) {
    t->error = std::current_exception();
    t->stopped = true;
    return CURL_WRITEFUNC_ERROR;
  }
  return n;
}

// configure installs this callback only when t->stall is set, so the optional may be dereferenced.
// Bytes sent and received are added up, so a long upload counts as movement as much as a download.
int on_progress(void* user, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded) {
  auto* t = static_cast<Transfer*>(user);
  if (!t->stall->stalled(static_cast<std::uint64_t>(downloaded) + static_cast<std::uint64_t>(uploaded)))
    return 0;
  t->stalled = true;
  return 1;  // ends the transfer
}

struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

// Null means either no items or no memory, so a caller that must tell them apart checks for an
// empty list first, as build_http_client_with does. curl_slist_append copies each string, so the
// items need not outlive the list.
Slist make_slist(const std::vector<std::string>& items) {
  curl_slist* list = nullptr;
  for (const auto& item : items) {
    curl_slist* next = curl_slist_append(list, item.c_str());
    // A failed append leaves the earlier nodes allocated, and nothing else owns them yet.
    if (!next) {
      curl_slist_free_all(list);
      return nullptr;
    }
    list = next;
  }
  return Slist(list);
}

struct StoreDeleter {
  void operator()(X509_STORE* s) const { X509_STORE_free(s); }
};
using Store = std::unique_ptr<X509_STORE, StoreDeleter>;

// Parses the trusted roots once per client; every TLS connection of the client then uses this
// store instead of parsing the bundle again (or reading any file).
Store make_trust_store(std::string_view pem, std::string* error) {
  Store store(X509_STORE_new());
  // The BIO reads the caller's bytes in place, so pem must stay alive until the loop is done.
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  if (!store || !bio) {
    BIO_free(bio);
    *error = "memoria insuficiente";
    return nullptr;
  }
  int added = 0;
  while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
    // The store takes its own reference to an added certificate, so the parsed one is freed either
    // way.
    if (X509_STORE_add_cert(store.get(), cert) == 1) ++added;
    X509_free(cert);
  }
  // OpenSSL's error queue belongs to the thread; an entry left here could be blamed on a later TLS
  // call.
  ERR_clear_error();  // the loop ends on "no start line"
  BIO_free(bio);
  if (added == 0) {
    *error = "no hay certificados de confianza";
    return nullptr;
  }
  return store;
}

// libcurl calls this for a new TLS context before its handshake. SSL_CTX_set_cert_store takes over
// one reference and the context frees it at its end, so without the extra one the first closed
// context would take the client's store with it.
CURLcode install_trust_store(CURL*, void* ssl_ctx, void* store) {
  X509_STORE_up_ref(static_cast<X509_STORE*>(store));
  SSL_CTX_set_cert_store(static_cast<SSL_CTX*>(ssl_ctx), static_cast<X509_STORE*>(store));
  return CURLE_OK;
}

// Keeps a pool of idle easy handles and one share that joins their connections, DNS entries and
// TLS sessions. A handle belongs to a single request between acquire and release, so its settings
// need no lock; what crosses threads goes through pool_mutex_ or locks_.
class CurlHttpClient final : public HttpClient {
 public:
  CurlHttpClient(HttpClientOptions options, CURLSH* share, Store trust, Slist connect_to)
      : options_(std::move(options)),
        share_(share),
        trust_(std::move(trust)),
        connect_to_(std::move(connect_to)) {
    curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &CurlHttpClient::lock);
    curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &CurlHttpClient::unlock);
    // The share keeps this address for its lock callbacks, so the client must not move;
    // make_shared builds it in its final place.
    curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }

  // No request may still be running, since a borrowed handle is not in idle_. The handles go
  // before the share because curl_share_cleanup refuses while one is attached, and resetting a
  // handle does not detach it. The members, with the mutexes the cleanup still locks, are
  // destroyed after this body.
  ~CurlHttpClient() override {
    for (CURL* easy : idle_) curl_easy_cleanup(easy);
    curl_share_cleanup(share_);
  }

  const HttpClientOptions& options() const override { return options_; }

  // Blocks until the transfer is over, with both callbacks called on this thread. The order of the
  // checks after it matters: a held exception first, then success, then a caller's stop, and last
  // a failure of the network or the stall bound.
  StreamOutcome stream(const HttpRequest& request, const std::function<bool(const ResponseHead&)>& on_head,
                       const std::function<bool(std::string_view)>& on_chunk) const override {
    CURL* easy = acquire();
    if (!easy) return {StreamOutcome::Kind::SendFailed, "curl_easy_init failed"};
    Transfer t;
    t.easy = easy;
    t.on_head = &on_head;
    t.on_chunk = &on_chunk;

    std::vector<std::string> header_lines;
    header_lines.reserve(request.headers.size() + 1);
    for (const auto& h : request.headers) header_lines.push_back(h.name + ": " + h.value);
    header_lines.push_back("Expect:");  // send bodies at once, without waiting for 100 Continue
    Slist headers = make_slist(header_lines);

    // Created right before the transfer, since the window starts counting at once.
    if (request.time_bound == TimeBound::Stall) t.stall.emplace(options_.stall);
    configure(easy, request, t, headers.get());
    const CURLcode rc = curl_easy_perform(easy);
    // Comes before the rethrow so that the handle returns to the pool on that path too. The reset
    // inside also drops the handle's pointers to t, the header list and the body, which die with
    // this call.
    release(easy);
    if (t.error) std::rethrow_exception(t.error);

    if (rc == CURLE_OK) {
      // libcurl's success alone is not enough: without a delivered head the caller has never seen
      // a status.
      if (!t.head_delivered)
        return {StreamOutcome::Kind::SendFailed, "el servidor no envió ninguna respuesta"};
      return {};
    }
    if (t.stopped) return {StreamOutcome::Kind::Stopped, {}};
    // A stall ends with libcurl's generic "aborted by callback" code, which would read as an
    // unnamed network error, so the flag picks the text.
    std::string cause = t.stalled ? stall_cause(options_.stall) : transfer_failure_text(rc);
    return {t.head_delivered ? StreamOutcome::Kind::ReadFailed : StreamOutcome::Kind::SendFailed,
            std::move(cause)};
  }

 private:
  // Sets every option anew for each request, because release resets the handle. libcurl keeps
  // plain pointers to t, headers, the body, the store and the connect-to list, so all of them must
  // live until the handle is reset.
  void configure(CURL* easy, const HttpRequest& request, Transfer& t, curl_slist* headers) const {
    curl_easy_setopt(easy, CURLOPT_SHARE, share_);
    // Keeps libcurl from using signals for its time-outs, which does not work in a program with
    // several threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, options_.user_agent.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    // This is the lowest version accepted, not the exact one; TLS 1.3 may still be negotiated.
    curl_easy_setopt(easy, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 asks that the certificate names the host of the URL.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    // Trust only the compiled-in roots (plus the test CA when overrides are given): no CA file
    // or directory of the system, our parsed store put into every TLS context instead.
    curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(easy, CURLOPT_PROXY_CAINFO, nullptr);
    curl_easy_setopt(easy, CURLOPT_PROXY_CAPATH, nullptr);
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &install_trust_store);
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, trust_.get());
    if (connect_to_) curl_easy_setopt(easy, CURLOPT_CONNECT_TO, connect_to_.get());
    if (options_.connect_timeout_seconds)
      curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, static_cast<long>(*options_.connect_timeout_seconds));
    if (t.stall) {
      // A file body takes as long as it keeps moving: the stall bound alone ends it.
      curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
      curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &on_progress);
      curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &t);
    } else {
      // The smaller limit wins, and a client total of 0 means none: client 30 and request 10 give
      // 10, client 30 and request 60 give 30, client 0 and request 10 give 10.
      std::uint64_t total = options_.total_timeout_seconds;
      if (request.timeout_seconds && (total == 0 || *request.timeout_seconds < total))
        total = *request.timeout_seconds;
      if (total > 0) curl_easy_setopt(easy, CURLOPT_TIMEOUT, static_cast<long>(total));
    }
    // Behind a proxy, the proxy's answer to CONNECT would otherwise reach on_header_line first and
    // be delivered as the head of the real response.
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    // The shared pool counts the connections of every thread; the default of 5 would close
    // most of them as soon as more than five requests run at once.
    curl_easy_setopt(easy, CURLOPT_MAXCONNECTS, 64L);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 128L * 1024L);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &on_header_line);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &on_body_bytes);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);

    const std::string& m = request.method;
    if (m == "GET") {
      curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (m == "HEAD") {
      // Tells libcurl that no body follows; with just the method word changed it would wait for
      // the announced bytes.
      curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (m == "POST") {
      curl_easy_setopt(easy, CURLOPT_POST, 1L);
    } else {
      // Changes the method word alone; the options below decide whether a body is sent.
      curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, m.c_str());
    }
    const bool bodiless = m == "GET" || m == "HEAD";  // a body would turn them into POSTs
    if (!bodiless && (request.body || m == "POST" || m == "PUT" || m == "PATCH")) {
      const std::string empty;
      const std::string& body = request.body ? *request.body : empty;
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
      // libcurl does not copy these bytes: they belong to the request, or are a literal when there
      // are none. The pointer must not be null, or libcurl would ask its read callback for the
      // data. The explicit size lets bodies contain zero bytes.
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.empty() ? "" : body.data());
    }
  }

  // Takes the handle released last, or makes a new one outside the lock, so the pool grows to the
  // highest number of requests that ran at once. Null when libcurl cannot create a handle.
  CURL* acquire() const {
    {
      std::lock_guard lock(pool_mutex_);
      if (!idle_.empty()) {
        CURL* easy = idle_.back();
        idle_.pop_back();
        return easy;
      }
    }
    return curl_easy_init();
  }

  void release(CURL* easy) const {
    // Done before taking the lock, as the handle still belongs to this request alone.
    curl_easy_reset(easy);
    std::lock_guard lock(pool_mutex_);
    idle_.push_back(easy);
  }

  // The access kind is ignored: shared and exclusive requests both take the plain mutex, which is
  // stricter than asked.
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<CurlHttpClient*>(user)->locks_[index(data)].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* user) {
    static_cast<CurlHttpClient*>(user)->locks_[index(data)].unlock();
  }
  // An unknown kind falls back to mutex 0. Locking and unlocking both come through here, so they
  // agree on the mutex.
  static std::size_t index(curl_lock_data data) {
    const auto i = static_cast<std::size_t>(data);
    return i < kLockCount ? i : 0;
  }

  static constexpr std::size_t kLockCount = CURL_LOCK_DATA_LAST;
  HttpClientOptions options_;
  // Owned, and freed by the destructor.
  CURLSH* share_;
  Store trust_;
  Slist connect_to_;
  std::array<std::mutex, kLockCount> locks_;
  // Mutable because stream is const and still borrows and returns handles.
  mutable std::mutex pool_mutex_;
  mutable std::vector<CURL*> idle_;
};

}  // namespace

std::optional<std::string> find_header(const std::vector<HttpHeader>& headers, std::string_view name) {
  for (const auto& h : headers)
    if (equal_ignoring_ascii_case(h.name, name)) return h.value;
  return std::nullopt;
}

// The IANA HTTP status code registry.
constexpr std::pair<long, std::string_view> kReasonPhrases[] = {
    {100, "Continue"},
    {101, "Switching Protocols"},
    {102, "Processing"},
    {103, "Early Hints"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non-Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {207, "Multi-Status"},
    {208, "Already Reported"},
    {226, "IM Used"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Content Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Content"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {425, "Too Early"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {506, "Variant Also Negotiates"},
    {507, "Insufficient Storage"},
    {508, "Loop Detected"},
    {510, "Not Extended"},
    {511, "Network Authentication Required"},
};

std::string_view reason_phrase(long status) {
  // The returned view points into the static table or a literal, so it stays valid for the whole
  // run.
  for (const auto& [code, phrase] : kReasonPhrases)
    if (code == status) return phrase;
  return "<unknown status code>";
}

// Several codes share a text where the user could not act on the difference. Others keep their
// number: 23 gives "error de red (código 23)".
std::string transfer_failure_text(int code) {
  switch (static_cast<CURLcode>(code)) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return "no se encontró el servidor (¿hay conexión a internet?)";
    case CURLE_COULDNT_CONNECT:
      return "no se pudo conectar con el servidor";
    case CURLE_OPERATION_TIMEDOUT:
      return "se agotó el tiempo de espera";
    case CURLE_SSL_CONNECT_ERROR:
      return "no se pudo establecer la conexión segura";
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
      return "el certificado del servidor no es de confianza";
    case CURLE_SEND_ERROR:
      return "error enviando datos al servidor";
    case CURLE_RECV_ERROR:
      return "error recibiendo datos del servidor";
    case CURLE_GOT_NOTHING:
      return "el servidor no envió ninguna respuesta";
    case CURLE_PARTIAL_FILE:
      return "la respuesta llegó incompleta";
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_BAD_CONTENT_ENCODING:
      return "la respuesta del servidor no es válida";
    case CURLE_OUT_OF_MEMORY:
      return "memoria insuficiente";
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      return "la dirección no es válida";
    default:
      return "error de red (código " + std::to_string(code) + ")";
  }
}

std::string stall_cause(const StallBound& bound) {
  // Whole multiples of 1024 are shown in KB: 2048 gives "2 KB/s", while 1500 leaves a remainder
  // and gives "1500 B/s".
  const std::uint64_t rate = bound.min_bytes_per_second;
  const std::string per_second =
      rate % 1024 == 0 ? std::to_string(rate / 1024) + " KB/s" : std::to_string(rate) + " B/s";
  return "el servidor dejó de enviar datos (menos de " + per_second + " durante " +
         std::to_string(bound.seconds) + " s)";
}

std::string status_text(long status) {
  return std::to_string(status) + " " + std::string(reason_phrase(status));
}

Result<std::shared_ptr<HttpClient>> build_http_client_with(HttpClientOptions options,
                                                           const framework::NetworkOverrides* overrides) {
  if (!global_init()) return fail("no se pudo iniciar la biblioteca de red");
  std::string pem(embedded_ca_bundle());
  Slist connect_to;
  if (overrides && !overrides->empty()) {
    if (overrides->total_timeout_seconds) options.total_timeout_seconds = *overrides->total_timeout_seconds;
    if (overrides->stall_seconds) options.stall.seconds = *overrides->stall_seconds;
    // The line break keeps the last END line of the bundle apart from the first BEGIN line of the
    // extra certificates, even if the bundle lacks a final one.
    if (!overrides->extra_ca_pem.empty()) pem.append("\n").append(overrides->extra_ca_pem);
    // make_slist returns null for an empty list too, so this check makes null below mean lack of
    // memory.
    if (!overrides->connect_to.empty()) {
      connect_to = make_slist(overrides->connect_to);
      if (!connect_to) return fail("memoria insuficiente");
    }
  }
  std::string error;
  Store trust = make_trust_store(pem, &error);
  if (!trust) return fail(error);
  // The share is a raw pointer until the client owns it, so it is created after the other steps
  // that can return a failure.
  CURLSH* share = curl_share_init();
  if (!share) return fail("no se pudo iniciar la biblioteca de red");
  return std::shared_ptr<HttpClient>(
      std::make_shared<CurlHttpClient>(options, share, std::move(trust), std::move(connect_to)));
}

Result<std::shared_ptr<HttpClient>> build_http_client(std::uint64_t total_timeout_seconds,
                                                      const framework::NetworkOverrides* overrides) {
  // The stall bound, user agent and connect time-out keep their defaults; overrides are applied
  // later and can still replace the total given here.
  HttpClientOptions options;
  options.total_timeout_seconds = total_timeout_seconds;
  auto client = build_http_client_with(options, overrides);
  if (!client) return fail("No se pudo inicializar el cliente HTTP seguro: " + client.error());
  return client;
}

}  // namespace quarn::security
