#pragma once
// Remote addresses: the WHATWG parse of a URL, the host allow-list test every request passes
// first, and the reading of a Location against the address that answered. Nothing here opens a
// connection; the fetch (fetch.h) checks each address with validate_remote_url before it asks.
//
//   auto url = validate_remote_url("HTTPS://Meta.FabricMC.net/v2/../v2/versions#x", hosts);
//   url->host                 → "meta.fabricmc.net"
//   url->without_fragment()   → "https://meta.fabricmc.net/v2/versions"
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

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

}  // namespace quarn::security
