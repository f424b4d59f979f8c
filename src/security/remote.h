#pragma once
// Remote addresses and fetches: the host allow-list test, the size-capped fetch into memory and
// the SHA-1-verified download to a file.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "security/body_sink.h"
#include "security/digest.h"
#include "security/http_client.h"

namespace quarn::security {

// A fixed list of host names (lower-case ASCII); the modules keep theirs in their hosts.h.
using HostList = std::span<const std::string_view>;

// A URL as a WHATWG parser gives it: scheme and host lower-case, an internationalised host in
// punycode, IPv4 in dotted decimal, IPv6 in brackets, the default port dropped.
struct RemoteUrl {
  std::string scheme;
  std::string host;      // text form: "example.com", "127.0.0.1", "[::1]"
  std::string path;      // begins with "/"
  std::string query;     // without "?"; empty when absent
  std::string fragment;  // without "#"; empty when absent
  bool has_query = false;
  bool has_fragment = false;

  std::string href() const;              // the whole serialised URL
  std::string without_fragment() const;  // what is sent on the wire
};

// https only, no user name, password or port, host equal (ASCII case-insensitive) to one entry.
// Texts: "URL inválida: " + url, "Solo se permite HTTPS: " + url,
// "URL con credenciales o puerto no permitido: " + url, "Origen remoto no autorizado: " + host.
Result<RemoteUrl> validate_remote_url(std::string_view url, HostList allowed_hosts);

// The address a reference found in an answer (a Location) leads to from `base`, the address that
// answered: an absolute URL as it is; "//host/path" with the base's scheme; "/path", "path",
// "../path", "?query" and "#fragment" against the base, as a browser reads them. The result is
// checked by validate_remote_url like any other address; an empty reference stays empty.
//   resolve_reference(https://a.example/x/y, "/z")  → "https://a.example/z"
//   resolve_reference(https://a.example/x/y, "z?q") → "https://a.example/x/z?q"
std::string resolve_reference(const RemoteUrl& base, std::string_view reference);

// One GET into memory, never holding more than `max_bytes` of body.
Result<std::string> fetch_bytes_capped(const HttpClient& client, std::string_view url, HostList allowed_hosts,
                                       std::uint64_t max_bytes);

// One file to `dest`, whole and with the expected SHA-1, or nothing changed at `dest` and no
// temporary file left behind. A file body: bounded by the client's stall bound, not its total
// time-out. A `dest` that already has that digest is kept without a request.
// Temporary files that a killed download of `dest` left behind are removed first.
Result<void> download_verified_file(const HttpClient& client, std::string_view url, HostList allowed_hosts,
                                    const std::filesystem::path& dest, std::string_view expected_sha1,
                                    std::string_view label, std::uint64_t max_bytes);

// SHA-1 of a file as 40 lower-case hex digits, streamed in pieces.
Result<std::string> compute_file_sha1(const std::filesystem::path& path);
// The same with another digest; only regular files have one.
Result<std::string> compute_file_digest(const std::filesystem::path& path, Hasher::Algorithm algorithm);

}  // namespace quarn::security
