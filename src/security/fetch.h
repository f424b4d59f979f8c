#pragma once
// Module security, file by file:
//   fetch.h — the verified fetch, its capped fetch and the verified download
//   http_client.h — the HTTPS client: one streamed request
//   body_sink.h — the checks and sinks every response body goes through
//   url.h — URLs, the host allow-list and Location read against the address that answered
//   digest.h — digests of bytes and files, and Base64
//   multipart.h — multipart/form-data request bodies
//   safe_path.h — relative paths from outside data kept below their folder
//   ca_bundle.h — the root certificates compiled into the program
//
// The verified fetch: one description of a download (address, allowed hosts, size cap, expected
// digest, headers, progress check, redirects to follow, a shorter time-out of its own and the
// caller's wording of each fault), run into memory, into a file that takes its destination's place
// only once verified, into any body sink, or as an answer of any status whose body the caller
// judges. Every downloader of the program is a call of it, and the faults of a transfer become
// texts in one place only: fetch_fault_text.
//
//   constexpr FetchTexts kTexts{.send = "Error de red descargando {label}: {cause}", ...};
//   Fetch fetch{.url = url, .allowed_hosts = HOSTS, .max_bytes = cap, .texts = &kTexts};
//   fetch.digest = ExpectedDigest{Hasher::Algorithm::Sha1, sha1};
//   QUARN_CHECK(fetch_to_file(client, fetch, destination));
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "security/body_sink.h"
#include "security/digest.h"
#include "security/http_client.h"
#include "security/url.h"

namespace quarn::security {

// A caller's wording of the ways a fetch fails. In each text "{label}" stands for the fetch's
// label, "{cause}" for the fault's own words (the system's, the client's, or a status such as
// "404 Not Found"), "{algorithm}" for the digest's name ("SHA-1") and "{max_bytes}" for the size
// cap in bytes. An empty text takes `other`.
struct FetchTexts {
  std::string_view send;                // no answer arrived
  std::string_view read;                // the body broke off
  std::string_view status;              // the answer is not a success
  std::string_view forbidden;           // a 403 answer, where it has words of its own
  std::string_view declared_too_large;  // the announced length is above the cap
  std::string_view too_large;           // the body grew past the cap
  // The expected digest is no digest of its algorithm: refused before any request. Left empty,
  // such a digest is only never matched.
  std::string_view bad_digest;
  std::string_view digest;  // the bytes do not have the expected digest
  std::string_view folder;  // the destination's folder could not be created
  std::string_view open;    // the temporary file could not be created
  std::string_view write;
  std::string_view close;
  std::string_view commit;  // the verified file could not take its destination's place
  std::string_view redirect_without_target;
  std::string_view too_many_redirects;
  std::string_view other;
};

struct ExpectedDigest {
  Hasher::Algorithm algorithm;
  std::string hex;  // either case
};

struct Fetch {
  std::string url;
  HostList allowed_hosts;
  std::uint64_t max_bytes = 0;
  std::optional<ExpectedDigest> digest;
  std::string method = "GET";
  std::vector<HttpHeader> headers;
  std::optional<std::string> body;
  // More than one: redirects are followed up to that many requests in all, each new address
  // (a relative Location read against the address it answers) checked against `allowed_hosts`
  // before it is requested. One: a redirect is a failed status.
  int max_requests = 1;
  // A file body (a game file, a mod, a modpack, a Java package) is bounded by the client's stall
  // bound alone, however long it takes; any other answer by the client's total time-out.
  TimeBound time_bound = TimeBound::WholeRequest;
  // A shorter total time-out than the client's for this fetch alone (HttpRequest::timeout_seconds).
  std::optional<std::uint64_t> timeout_seconds;
  // Judges the body after the status, the cap and before the digest (progress reports, a tighter
  // size rule); may be null.
  BodyCheck* progress = nullptr;
  std::string label;  // names the file in the texts
  const FetchTexts* texts = nullptr;
};

// Why a fetch ended without its body.
struct FetchFailure {
  std::optional<BodyFault::Kind> kind;  // empty: refused before a body was taken (address, redirect)
  long status = 0;                      // the last answer's status; 0 without an answer
  std::string text;                     // in the caller's words
};

// The caller's text for a fault of `fetch`.
std::string fetch_fault_text(const Fetch& fetch, BodyFault::Kind kind, std::string_view cause);

// Runs the fetch into `sink` (opened once a successful head arrived).
std::optional<FetchFailure> fetch_into(const HttpClient& client, const Fetch& fetch, BodySink& sink);

// The whole body in memory.
Result<std::string> fetch_to_memory(const HttpClient& client, const Fetch& fetch);

struct FileFetchOptions {
  // A destination that already has the expected digest is kept without a request.
  bool keep_matching_file = false;
  // Temporary files of earlier, killed downloads of the destination are removed first.
  bool clear_abandoned_parts = false;
};

// The body into a temporary file beside `destination` (its folder created when missing), moved
// over it only once every check held; on any failure `destination` is unchanged and no temporary
// file stays.
Result<void> fetch_to_file(const HttpClient& client, const Fetch& fetch,
                           const std::filesystem::path& destination, FileFetchOptions options = {});

// The same for `relative` ('/'-separated plain names) below the folder open at `top_fd`: each
// folder on the way is opened (and made when missing) from the one above without following a link,
// and the file is made, moved and removed through its folder's descriptor alone, so that a link
// put in place of any of them meanwhile leads nothing elsewhere.
Result<void> fetch_to_file_at(const HttpClient& client, const Fetch& fetch, int top_fd,
                              std::string_view relative);

// The two fetches most callers make, in the program's own words.
//
// One GET into memory, never holding more than `max_bytes` of body; a redirect is a failed status.
// Texts: "Error de red: " + cause, "El servidor remoto devolvió HTTP " + status ("404 Not Found"),
// "La respuesta supera el tamaño máximo permitido." (announced), "La respuesta excedió el límite
// máximo de bytes." (received), "Error leyendo respuesta: " + cause (the body broke off).
// `timeout_seconds`: the fetch's own total time-out, where shorter than the client's.
Result<std::string> fetch_bytes_capped(const HttpClient& client, std::string_view url, HostList allowed_hosts,
                                       std::uint64_t max_bytes,
                                       std::optional<std::uint64_t> timeout_seconds = std::nullopt);

// One file to `dest`, whole and with the expected SHA-1, or nothing changed at `dest` and no
// temporary file left behind. A file body: bounded by the client's stall bound, not its total
// time-out. A `dest` that already has that digest is kept without a request.
// Temporary files that a killed download of `dest` left behind are removed first.
Result<void> download_verified_file(const HttpClient& client, std::string_view url, HostList allowed_hosts,
                                    const std::filesystem::path& dest, std::string_view expected_sha1,
                                    std::string_view label, std::uint64_t max_bytes);

// An answer whatever its status: a refusal's body often says why.
struct AnyStatusAnswer {
  long status = 0;
  std::optional<std::string> body;  // empty when the body could not be taken
  std::string body_fault;           // then why, in the caller's words
  bool success() const { return status >= 200 && status <= 299; }
};

struct AnyStatusOptions {
  // A body longer than the cap is cut there and given back, instead of being a fault.
  bool cut_at_cap = false;
  // The body of a 2xx answer is not wanted: the transfer ends at its head (`body` stays empty).
  bool skip_success_body = false;
};

// One request (redirects are answers like any other) whose status the caller judges. Fails, in the
// caller's words, only when the address is refused or no answer arrived; a body fault after the
// head is the answer's `body_fault`.
Result<AnyStatusAnswer> fetch_any_status(const HttpClient& client, const Fetch& fetch,
                                         AnyStatusOptions options = {});

}  // namespace quarn::security
