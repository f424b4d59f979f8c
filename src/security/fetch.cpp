/*
 * Carries out a download described by a Fetch and turns its faults into the caller's wording.
 * fetch_into is the core: for each request it validates the address, assembles the checks, hands
 * them with the sink to receive_body, and then either follows a redirect or reports the fault. The
 * memory and file variants supply a sink to it, and the file ones commit only after it succeeds.
 * fetch_any_status makes a single request of its own, because there a failed status is still an
 * answer. The last two functions only fill in a Fetch with fixed texts.
 */
#include "security/fetch.h"

#include <system_error>
#include <vector>

#include "base/ascii.h"
#include "base/file_error.h"
#include "base/hex.h"
#include "platform/no_links.h"

namespace quarn::security {

namespace {

std::string_view algorithm_name(Hasher::Algorithm algorithm) {
  switch (algorithm) {
    case Hasher::Algorithm::Sha1:
      return "SHA-1";
    case Hasher::Algorithm::Sha256:
      return "SHA-256";
    case Hasher::Algorithm::Sha512:
      return "SHA-512";
  }
  return "SHA-1";
}

// Two hex digits per digest byte: SHA-1 has 20 bytes, so 40 digits. check_expected_digest relies
// on this length.
std::size_t hex_digits_of(Hasher::Algorithm algorithm) {
  switch (algorithm) {
    case Hasher::Algorithm::Sha1:
      return 40;
    case Hasher::Algorithm::Sha256:
      return 64;
    case Hasher::Algorithm::Sha512:
      return 128;
  }
  return 40;
}

// Covers only the faults a transfer can report. The texts for a malformed digest, the folder, a
// 403 and redirects have no Kind, so their users pick them from FetchTexts directly.
std::string_view pattern_for(const FetchTexts& texts, BodyFault::Kind kind) {
  using Kind = BodyFault::Kind;
  switch (kind) {
    case Kind::Send:
      return texts.send;
    case Kind::Read:
      return texts.read;
    case Kind::Status:
      return texts.status;
    case Kind::DeclaredTooLarge:
      return texts.declared_too_large;
    case Kind::TooLarge:
      return texts.too_large;
    case Kind::Digest:
      return texts.digest;
    case Kind::Open:
      return texts.open;
    case Kind::Write:
      return texts.write;
    case Kind::Close:
      return texts.close;
    case Kind::Commit:
      return texts.commit;
  }
  return {};
}

// Fills the placeholders of `pattern` in one pass: what is put in is never read again, so a
// label or a cause that contains a placeholder stays as it is.
std::string fill_fetch_pattern(std::string_view pattern, const Fetch& fetch, std::string_view cause) {
  const std::string_view algorithm = fetch.digest ? algorithm_name(fetch.digest->algorithm) : "";
  // Kept in a named string because `fills` holds only views, which must stay valid through the
  // loop.
  const std::string max_bytes = std::to_string(fetch.max_bytes);
  const std::pair<std::string_view, std::string_view> fills[] = {
      {"{label}", fetch.label}, {"{cause}", cause}, {"{algorithm}", algorithm}, {"{max_bytes}", max_bytes}};
  std::string out;
  // At each position either a whole placeholder is replaced or one character is copied. With the
  // cause "404 Not Found" and the label "a.jar", "HTTP {cause} descargando {label}" becomes "HTTP
  // 404 Not Found descargando a.jar". An unknown name in braces is copied unchanged.
  for (std::size_t at = 0; at < pattern.size();) {
    bool filled = false;
    for (const auto& [name, value] : fills) {
      if (pattern.substr(at).starts_with(name)) {
        out.append(value);
        at += name.size();
        filled = true;
        break;
      }
    }
    if (!filled) out.push_back(pattern[at++]);
  }
  return out;
}

// A fetch without texts gets a static set of empty ones, so callers need no null check and the
// reference stays valid. Its failures then carry an empty text.
const FetchTexts& texts_of(const Fetch& fetch) {
  static const FetchTexts kNoWords{};
  return fetch.texts ? *fetch.texts : kNoWords;
}

// The fallback to `other` happens here, so a pattern may be passed on without checking whether the
// caller worded it.
std::string fetch_text(const Fetch& fetch, std::string_view pattern, std::string_view cause = {}) {
  if (pattern.empty()) pattern = texts_of(fetch).other;
  return fill_fetch_pattern(pattern, fetch, cause);
}

// A Location usable as the next address: only tab or visible ASCII, and something besides blanks
// (an empty one names no target, as a missing one does).
bool usable_location(std::string_view location) {
  if (location.find_first_not_of(" \t") == std::string_view::npos) return false;
  for (const char c : location) {
    // Through the cast, bytes from 0x80 up compare as 128 to 255 whether or not char is signed, so
    // the upper bound refuses them.
    const auto byte = static_cast<unsigned char>(c);
    if (byte != '\t' && (byte < 0x20 || byte > 0x7E)) return false;
  }
  return true;
}

// Takes in the whole 3xx range, so when redirects are followed a 304 without a Location ends as a
// redirect without a target.
bool is_redirect(long status) {
  return status >= 300 && status <= 399;
}

FetchFailure refused_before_request(std::string text) {
  return FetchFailure{std::nullopt, 0, std::move(text)};
}

// A caller that words a malformed expected digest has it refused before any request; for the
// others the bytes simply never match it.
std::optional<FetchFailure> check_expected_digest(const Fetch& fetch) {
  // A missing digest, a caller without a `bad_digest` text and a well-formed digest all pass.
  // Otherwise the failure has the kind Digest with status 0, since no request was made.
  const std::string_view pattern = texts_of(fetch).bad_digest;
  if (!fetch.digest || pattern.empty() ||
      is_hex_digest(fetch.digest->hex, hex_digits_of(fetch.digest->algorithm)))
    return std::nullopt;
  return FetchFailure{BodyFault::Kind::Digest, 0, fetch_text(fetch, pattern)};
}

HttpRequest request_of(const Fetch& fetch, const RemoteUrl& target) {
  HttpRequest http;
  http.method = fetch.method;
  // A fragment is meaningful only to the client and is not part of an HTTP request.
  http.url = target.without_fragment();
  http.headers = fetch.headers;
  http.body = fetch.body;
  http.time_bound = fetch.time_bound;
  http.timeout_seconds = fetch.timeout_seconds;
  return http;
}

// The first bytes of a body, up to a cap; the transfer ends once that much has arrived.
class BodyStart final : public BodySink {
 public:
  explicit BodyStart(std::uint64_t max_bytes) : max_(max_bytes) {}
  std::optional<BodyFault> open() override { return std::nullopt; }
  std::optional<BodyFault> write(std::string_view chunk) override {
    // bytes_ never grows past max_, so the subtraction cannot wrap. With a cap of 10 and 8 bytes
    // held, a chunk of 5 adds only 2.
    bytes_.append(chunk.substr(0, max_ - bytes_.size()));
    if (bytes_.size() < max_) return std::nullopt;
    // Serves as the stop signal, which fetch_any_status reads as a cut and not as a failure. A
    // body of exactly the cap's length ends this way too, with all its bytes kept.
    return BodyFault{BodyFault::Kind::TooLarge, {}};
  }
  std::optional<BodyFault> close() override { return std::nullopt; }
  std::string take() { return std::move(bytes_); }

 private:
  std::uint64_t max_;
  std::string bytes_;
};

bool is_success(long status) {
  return status >= 200 && status <= 299;
}

// Ends the transfer at the head of a success.
class EndAtSuccess final : public BodyCheck {
 public:
  std::optional<BodyFault> on_head(const ResponseHead& head) override {
    if (!is_success(head.status)) return std::nullopt;
    // This fault only stops the transfer. fetch_any_status returns a successful answer before it
    // looks at the fault, so the text is not shown.
    return BodyFault{BodyFault::Kind::Status, status_text(head.status)};
  }
};

// `read` is left empty on purpose of the fallback: a body that breaks off takes `other`, "Error
// leyendo respuesta".
constexpr FetchTexts kCappedFetchTexts{
    .send = "Error de red: {cause}",
    .status = "El servidor remoto devolvió HTTP {cause}",
    .declared_too_large = "La respuesta supera el tamaño máximo permitido.",
    .too_large = "La respuesta excedió el límite máximo de bytes.",
    .other = "Error leyendo respuesta: {cause}",
};

// Setting `bad_digest` is what makes a malformed SHA-1 fail before any request. `forbidden` is
// empty, so a 403 takes the ordinary `status` text.
constexpr FetchTexts kVerifiedFileTexts{
    .send = "Error de red descargando {label}: {cause}",
    .read = "Error de flujo en {label}: {cause}",
    .status = "HTTP {cause} descargando {label}",
    .declared_too_large = "El archivo {label} supera el tamaño máximo permitido.",
    .too_large = "Descarga abortada: {label} excedió el límite de tamaño.",
    .bad_digest = "Se rechaza archivo sin SHA-1 verificable: {label}",
    .digest = "Hash SHA-1 inválido para {label} (posible archivo corrupto o manipulado).",
    .folder = "No se pudo crear directorio para {label}: {cause}",
    .open = "No se pudo crear archivo temporal para {label}: {cause}",
    .write = "Error escribiendo {label}: {cause}",
    .close = "Error cerrando {label}: {cause}",
    .commit = "No se pudo mover {label} a su destino final: {cause}",
    .other = "Error de red descargando {label}: {cause}",
};

}  // namespace

std::string fetch_fault_text(const Fetch& fetch, BodyFault::Kind kind, std::string_view cause) {
  return fetch_text(fetch, pattern_for(texts_of(fetch), kind), cause);
}

std::optional<FetchFailure> fetch_into(const HttpClient& client, const Fetch& fetch, BodySink& sink) {
  std::string address = fetch.url;
  for (int request = 1;; ++request) {
    // Runs for every address, including one taken from a Location, so a redirect cannot lead
    // outside allowed_hosts.
    auto target = validate_remote_url(address, fetch.allowed_hosts);
    if (!target) return refused_before_request(target.error());
    // The expected digest stays the same across redirects, so one check is enough. It comes after
    // the address check, whose refusal therefore wins when both are bad.
    if (request == 1)
      if (auto refused = check_expected_digest(fetch)) return refused;

    const HttpRequest http = request_of(fetch, *target);
    // Built anew for each request, so nothing measured or hashed on a redirect's answer counts
    // towards the next one. fetch.progress belongs to the caller and is shared by all requests.
    SuccessStatus success;
    LengthLimit cap(fetch.max_bytes);
    std::optional<DigestCheck> digest;
    if (fetch.digest) digest.emplace(fetch.digest->algorithm, fetch.digest->hex);
    // The order matters: status, then cap, then the caller's check, then digest. The vector holds
    // plain pointers to these locals, which must live until receive_body returns.
    BodyCheck* const all[] = {&success, &cap, fetch.progress, digest ? &*digest : nullptr};
    std::vector<BodyCheck*> checks;
    for (BodyCheck* check : all)
      if (check) checks.push_back(check);
    const BodyOutcome got = receive_body(client, http, sink, checks);
    if (got.ok()) return std::nullopt;
    const BodyFault& fault = *got.fault;
    const long status = got.head ? got.head->status : 0;
    // A redirect arrives as a Status fault, since SuccessStatus accepts only successes. With
    // max_requests at 1 it skips this branch and is reported like any other failed status.
    if (fault.kind == BodyFault::Kind::Status && fetch.max_requests > 1 && is_redirect(status)) {
      auto location = got.head->header("Location");
      if (!location || !usable_location(*location))
        return FetchFailure{std::nullopt, status, fetch_text(fetch, texts_of(fetch).redirect_without_target)};
      // With max_requests = 3, redirects from requests 1 and 2 are followed and one from request 3
      // fails here. The Location is judged first, so an unusable one is reported even at the
      // limit.
      if (request >= fetch.max_requests)
        return FetchFailure{std::nullopt, status, fetch_text(fetch, texts_of(fetch).too_many_redirects)};
      // Read against the address that has just answered, not against fetch.url, which may lie
      // several redirects back. The next turn validates the result.
      address = resolve_reference(*target, *location);
      continue;
    }
    if (fault.kind == BodyFault::Kind::Status && status == 403 && !texts_of(fetch).forbidden.empty())
      return FetchFailure{fault.kind, status, fetch_text(fetch, texts_of(fetch).forbidden, fault.cause)};
    return FetchFailure{fault.kind, status, fetch_fault_text(fetch, fault.kind, fault.cause)};
  }
}

// Uses neither the digest, the progress check nor max_requests of `fetch`; setting them has no
// effect here.
Result<AnyStatusAnswer> fetch_any_status(const HttpClient& client, const Fetch& fetch,
                                         AnyStatusOptions options) {
  QUARN_TRY(const RemoteUrl target, validate_remote_url(fetch.url, fetch.allowed_hosts));
  const HttpRequest http = request_of(fetch, target);
  MemoryBody whole;
  BodyStart start(fetch.max_bytes);
  // Both sinks exist but only one receives the body; the same option must pick the sink to take
  // from below. The cast gives both branches a common type.
  BodySink& sink = options.cut_at_cap ? static_cast<BodySink&>(start) : whole;
  LengthLimit cap(fetch.max_bytes);
  EndAtSuccess end_at_success;
  // LengthLimit is left out when cutting, since it would make an over-long body a fault before
  // BodyStart could keep its beginning.
  BodyCheck* const all[] = {options.skip_success_body ? &end_at_success : nullptr,
                            options.cut_at_cap ? nullptr : &cap};
  std::vector<BodyCheck*> checks;
  for (BodyCheck* check : all)
    if (check) checks.push_back(check);
  const BodyOutcome got = receive_body(client, http, sink, checks);
  // Without a head there is no status to judge, so this is the one transfer fault that fails the
  // whole call.
  if (!got.head) {
    const BodyFault& fault = *got.fault;
    return fail(fetch_fault_text(fetch, fault.kind, fault.cause));
  }
  AnyStatusAnswer answer{.status = got.head->status};
  if (options.skip_success_body && answer.success()) return answer;
  const bool cut = options.cut_at_cap && got.fault && got.fault->kind == BodyFault::Kind::TooLarge;
  // For a 500 answer with 250 bytes of body and a cap of 100, cutting gives back the first 100
  // bytes. Without cutting, `body` stays empty and `body_fault` says why; the status is kept
  // either way.
  if (got.ok() || cut)
    answer.body = options.cut_at_cap ? start.take() : whole.take();
  else
    answer.body_fault = fetch_fault_text(fetch, got.fault->kind, got.fault->cause);
  return answer;
}

// Only the failure's text is passed on. A caller that needs the kind or the status has to use
// fetch_into.
Result<std::string> fetch_to_memory(const HttpClient& client, const Fetch& fetch) {
  MemoryBody body;
  if (auto failed = fetch_into(client, fetch, body)) return fail(std::move(failed->text));
  return body.take();
}

Result<void> fetch_to_file(const HttpClient& client, const Fetch& fetch,
                           const std::filesystem::path& destination, FileFetchOptions options) {
  // The address and the digest are checked before anything on disk is touched, so a refused fetch
  // neither removes old temporary files nor creates folders. fetch_into repeats both checks for
  // its other callers.
  QUARN_CHECK(validate_remote_url(fetch.url, fetch.allowed_hosts));
  if (auto refused = check_expected_digest(fetch)) return fail(std::move(refused->text));
  if (options.clear_abandoned_parts) remove_abandoned_parts(destination);

  std::error_code ec;
  // An error from exists reads as "not there", and a file that cannot be hashed counts as no
  // match; both lead to a normal download.
  if (options.keep_matching_file && fetch.digest && std::filesystem::exists(destination, ec)) {
    auto existing = compute_file_digest(destination, fetch.digest->algorithm);
    if (existing && equal_ignoring_ascii_case(*existing, fetch.digest->hex)) return {};
  }
  // A bare name such as "a.jar" has no parent, and an empty path must not reach
  // create_directories.
  if (destination.has_parent_path()) {
    std::filesystem::create_directories(destination.parent_path(), ec);
    if (ec) return fail(fetch_text(fetch, texts_of(fetch).folder, file_error_text(ec)));
  }

  TempFileBody file(destination);  // removed on every way out but the commit
  if (auto failed = fetch_into(client, fetch, file)) return fail(std::move(failed->text));
  // The transfer's checks have all passed by now, but the move itself can still fail, so its fault
  // is worded separately.
  if (auto fault = file.commit()) return fail(fetch_fault_text(fetch, fault->kind, fault->cause));
  return {};
}

// Differs from fetch_to_file in its options too: an existing file is always downloaded again, and
// abandoned temporary files are not cleared.
Result<void> fetch_to_file_at(const HttpClient& client, const Fetch& fetch, int top_fd,
                              std::string_view relative) {
  QUARN_CHECK(validate_remote_url(fetch.url, fetch.allowed_hosts));
  if (auto refused = check_expected_digest(fetch)) return fail(std::move(refused->text));
  const auto [folder_path, name_text] = platform::folder_and_name(relative);
  const std::string name(name_text);
  // Declared before `file` and so destroyed after it: the walk that gave the folder's descriptor
  // is still there when the temporary file is committed or removed.
  platform::FolderWalk walk(top_fd, platform::FolderWalk::Missing::Make);
  std::error_code ec;
  const int folder = walk.open(folder_path, ec);
  if (folder < 0) return fail(fetch_text(fetch, texts_of(fetch).folder, file_error_text(ec)));

  TempFileBody file(folder, name);  // removed on every way out but the commit
  if (auto failed = fetch_into(client, fetch, file)) return fail(std::move(failed->text));
  if (auto fault = file.commit()) return fail(fetch_fault_text(fetch, fault->kind, fault->cause));
  return {};
}

// The Fetch defaults do the rest: GET, a single request and no digest. The Fetch is a temporary
// that lasts until the call ends, while its texts are static.
Result<std::string> fetch_bytes_capped(const HttpClient& client, std::string_view url, HostList allowed_hosts,
                                       std::uint64_t max_bytes,
                                       std::optional<std::uint64_t> timeout_seconds) {
  return fetch_to_memory(client, Fetch{.url = std::string(url),
                                       .allowed_hosts = allowed_hosts,
                                       .max_bytes = max_bytes,
                                       .timeout_seconds = timeout_seconds,
                                       .texts = &kCappedFetchTexts});
}

Result<void> download_verified_file(const HttpClient& client, std::string_view url, HostList allowed_hosts,
                                    const std::filesystem::path& dest, std::string_view expected_sha1,
                                    std::string_view label, std::uint64_t max_bytes) {
  const Fetch fetch{.url = std::string(url),
                    .allowed_hosts = allowed_hosts,
                    .max_bytes = max_bytes,
                    .digest = ExpectedDigest{Hasher::Algorithm::Sha1, std::string(expected_sha1)},
                    .time_bound = TimeBound::Stall,
                    .label = std::string(label),
                    .texts = &kVerifiedFileTexts};
  // Temporary files of a download that was killed (the process ended without its clean-up) go
  // the first time a download reaches their destination again; a destination that already holds
  // the expected bytes is kept, anything else is replaced.
  return fetch_to_file(client, fetch, dest, {.keep_matching_file = true, .clear_abandoned_parts = true});
}

}  // namespace quarn::security
