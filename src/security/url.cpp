// Parsing of remote URLs with the normalisations of the WHATWG URL Standard that matter for the
// host check: blanks and control characters around the text, tabs and line breaks inside it,
// backslashes and missing slashes after a special scheme, host case, internationalised hosts,
// numeric IPv4 forms, IPv6 serialisation, percent-encoding and dot segments of the path. Other
// schemes are parsed only as far as needed to tell whether the text is a URL at all.
#include <idn2.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/ascii.h"
#include "base/ipv6.h"
#include "base/percent.h"
#include "security/url.h"

namespace quarn::security {

namespace {

bool is_alpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool is_special_scheme(std::string_view s) {
  return s == "https" || s == "http" || s == "wss" || s == "ws" || s == "ftp";
}

// Leading and trailing C0 controls and blanks go; tabs and line breaks anywhere go.
std::string strip_input(std::string_view in) {
  while (!in.empty() && static_cast<unsigned char>(in.front()) <= 0x20) in.remove_prefix(1);
  while (!in.empty() && static_cast<unsigned char>(in.back()) <= 0x20) in.remove_suffix(1);
  std::string out;
  out.reserve(in.size());
  for (char c : in)
    if (c != '\t' && c != '\n' && c != '\r') out.push_back(c);
  return out;
}

// Percent-encodes what the standard encodes in path, query and fragment (blanks, controls,
// quotes, angle brackets, non-ASCII bytes...); existing escapes stay as they are.
std::string encode_tail(std::string_view tail) {
  enum { Path, Query, Fragment } part = Path;
  std::string out;
  out.reserve(tail.size());
  for (char ch : tail) {
    const auto c = static_cast<unsigned char>(ch);
    if (part != Fragment && c == '#') {
      part = Fragment;
      out.push_back(ch);
      continue;
    }
    if (part == Path && c == '?') {
      part = Query;
      out.push_back(ch);
      continue;
    }
    bool encode = c <= 0x20 || c >= 0x7f || c == '"' || c == '<' || c == '>';
    if (part == Path) encode = encode || c == '`' || c == '{' || c == '}';
    if (part == Query) encode = encode || c == '\'';
    if (part == Fragment) encode = encode || c == '`';
    if (encode)
      append_percent_escape(out, c);
    else
      out.push_back(ch);
  }
  return out;
}

// WHATWG IPv4 number: decimal, 0x-hex or 0-octal.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  int radix = 10;
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    radix = 16;
    s.remove_prefix(2);
  } else if (s.size() >= 2 && s[0] == '0') {
    radix = 8;
    s.remove_prefix(1);
  }
  if (s.empty()) return 0;
  std::uint64_t v = 0;
  for (char c : s) {
    int d;
    if (is_digit(c))
      d = c - '0';
    else if (radix == 16 && ascii_lower(c) >= 'a' && ascii_lower(c) <= 'f')
      d = ascii_lower(c) - 'a' + 10;
    else
      return std::nullopt;
    if (d >= radix) return std::nullopt;
    v = v * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(d);
    if (v > 0xffffffffull * 256) return std::nullopt;  // far too large either way
  }
  return v;
}

std::vector<std::string_view> split_dots(std::string_view host) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = host.find('.', start);
    parts.push_back(host.substr(start, dot == std::string_view::npos ? host.npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts;
}

// A host whose last label is a number is an IPv4 address (or no valid host at all).
bool ends_in_number(std::string_view host) {
  auto parts = split_dots(host);
  if (parts.size() > 1 && parts.back().empty()) parts.pop_back();
  const std::string_view last = parts.back();
  if (last.empty()) return false;
  bool all_digits = true;
  for (char c : last) all_digits = all_digits && is_digit(c);
  if (all_digits) return true;
  // "0x" and hex digits: a number by its form, however large (too large is then no host at all).
  if (last.size() < 2 || last[0] != '0' || (last[1] != 'x' && last[1] != 'X')) return false;
  for (char c : last.substr(2))
    if (!is_digit(c) && !(ascii_lower(c) >= 'a' && ascii_lower(c) <= 'f')) return false;
  return true;
}

std::optional<std::string> parse_ipv4(std::string_view host) {
  auto parts = split_dots(host);
  if (parts.size() > 1 && parts.back().empty()) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (auto p : parts) {
    auto n = parse_ipv4_number(p);
    if (!n) return std::nullopt;
    numbers.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
    if (numbers[i] > 255) return std::nullopt;
  const std::size_t rest = 5 - numbers.size();
  if (numbers.back() >= (1ull << (8 * rest))) return std::nullopt;
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  return std::to_string((address >> 24) & 0xff) + "." + std::to_string((address >> 16) & 0xff) + "." +
         std::to_string((address >> 8) & 0xff) + "." + std::to_string(address & 0xff);
}

// "[...]" in the standard's form: lower-case hex, the first longest run of two or more zero
// pieces compressed, no embedded IPv4 notation.
std::optional<std::string> parse_ipv6(std::string_view bracketed) {
  const std::string inner(bracketed.substr(1, bracketed.size() - 2));
  if (inner.find('%') != std::string::npos) return std::nullopt;  // zone ids are not part of URLs
  auto canonical = canonical_ipv6(inner);
  if (!canonical) return std::nullopt;
  return "[" + *canonical + "]";
}

bool has_forbidden_host_byte(std::string_view host) {
  for (unsigned char c : host) {
    if (c <= 0x20 || c == 0x7f) return true;
    switch (c) {
      case '#':
      case '%':
      case '/':
      case ':':
      case '<':
      case '>':
      case '?':
      case '@':
      case '[':
      case '\\':
      case ']':
      case '^':
      case '|':
        return true;
      default:
        break;
    }
  }
  return false;
}

// A label that names its punycode form ("xn--...", any case) must be checked by IDNA even when
// the host is plain ASCII: "xn--" alone or broken punycode is no host at all.
bool has_punycode_label(std::string_view host) {
  for (std::string_view label : split_dots(host))
    if (label.size() >= 4 && equal_ignoring_ascii_case(label.substr(0, 4), "xn--")) return true;
  return false;
}

// The host in the standard's text form, or nothing when it is not a valid host. `raw` is
// already percent-decoded, so it may hold any byte, NUL included.
std::optional<std::string> normalise_host(const std::string& raw) {
  if (raw.empty()) return std::string();
  if (raw.front() == '[') {
    if (raw.back() != ']') return std::nullopt;
    return parse_ipv6(raw);
  }
  // Forbidden ASCII code points come through IDNA unchanged, so they are refused first; this
  // also keeps a NUL from cutting the host short in the C-string call below.
  if (has_forbidden_host_byte(raw)) return std::nullopt;
  bool non_ascii = false;
  for (unsigned char c : raw) non_ascii = non_ascii || c >= 0x80;
  std::string ascii;
  if (non_ascii || has_punycode_label(raw)) {
    char* out = nullptr;
    const int rc = idn2_to_ascii_8z(raw.c_str(), &out, IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL);
    if (rc != IDN2_OK || !out) return std::nullopt;
    ascii = out;
    idn2_free(out);
  } else {
    ascii = raw;
  }
  for (char& c : ascii) c = ascii_lower(c);
  if (ascii.empty() || has_forbidden_host_byte(ascii)) return std::nullopt;
  if (ends_in_number(ascii)) return parse_ipv4(ascii);
  return ascii;
}

// A dot segment of a path, also when its dots are written "%2e" (any case).
bool is_dot_segment(std::string_view segment) {
  return segment == "." || equal_ignoring_ascii_case(segment, "%2e");
}
bool is_double_dot_segment(std::string_view segment) {
  if (segment.size() == 2) return segment == "..";
  if (segment.size() == 4)
    return equal_ignoring_ascii_case(segment, ".%2e") || equal_ignoring_ascii_case(segment, "%2e.");
  return equal_ignoring_ascii_case(segment, "%2e%2e");
}

// An already encoded path of a special URL ("" or beginning with "/") with its dot segments
// resolved as the standard does: ".." never climbs above the root, and a dot segment at the end
// leaves a trailing "/".
std::string normalise_path(std::string_view path) {
  if (!path.empty()) path.remove_prefix(1);
  std::vector<std::string_view> segments;
  while (true) {
    const std::size_t slash = path.find('/');
    const bool last = slash == std::string_view::npos;
    const std::string_view segment = path.substr(0, slash);
    if (is_double_dot_segment(segment)) {
      if (!segments.empty()) segments.pop_back();
      if (last) segments.emplace_back();
    } else if (is_dot_segment(segment)) {
      if (last) segments.emplace_back();
    } else {
      segments.push_back(segment);
    }
    if (last) break;
    path.remove_prefix(slash + 1);
  }
  std::string out;
  for (std::string_view segment : segments) {
    out += '/';
    out += segment;
  }
  return out;
}

// Host and port of an authority: the first ":" outside brackets starts the port.
struct HostAndPort {
  std::string host;
  std::string port;  // digits as written; empty when none
};

std::optional<HostAndPort> split_host_port(const std::string& host_port) {
  HostAndPort out{host_port, {}};
  if (!host_port.empty() && host_port.front() == '[') {
    const std::size_t close = host_port.find(']');
    if (close == std::string::npos) return std::nullopt;
    out.host = host_port.substr(0, close + 1);
    const std::string after = host_port.substr(close + 1);
    if (!after.empty() && after.front() != ':') return std::nullopt;
    if (!after.empty()) out.port = after.substr(1);
    // An IPv6 zone ("[fe80::1%25eth0]") is not part of a URL host.
    if (out.host.find('%') != std::string::npos) return std::nullopt;
  } else if (const std::size_t c = host_port.find(':'); c != std::string::npos) {
    out.host = host_port.substr(0, c);
    out.port = host_port.substr(c + 1);
  }
  return out;
}

// Decimal digits up to 65535; an empty port is none (0 here).
std::optional<std::uint32_t> parse_port(std::string_view port) {
  std::uint32_t number = 0;
  for (char c : port) {
    if (!is_digit(c)) return std::nullopt;
    number = number * 10 + static_cast<std::uint32_t>(c - '0');
    if (number > 65535) return std::nullopt;
  }
  return number;
}

// What no host may hold, not even the opaque host of a scheme the standard does not know.
bool has_forbidden_opaque_host_byte(std::string_view host) {
  for (char c : host)
    if (c == '\0' || std::string_view(" #/:<>?@[\\]^|").find(c) != std::string_view::npos) return true;
  return false;
}

// A URL of a scheme the standard does not know fails only in its authority ("//" and on): an
// "@" with no host after it, a port without a host or not a number up to 65535, a broken IPv6
// literal, or a host holding a forbidden code point.
bool other_scheme_parses(std::string_view rest) {
  if (!rest.starts_with("//")) return true;
  rest.remove_prefix(2);
  const std::string authority(rest.substr(0, rest.find_first_of("/?#")));
  std::string host_port = authority;
  if (const std::size_t at = authority.rfind('@'); at != std::string::npos) {
    host_port = authority.substr(at + 1);
    if (host_port.empty()) return false;
  }
  auto parts = split_host_port(host_port);
  if (!parts || !parse_port(parts->port)) return false;
  if (parts->host.empty()) return host_port.find(':') == std::string::npos;
  if (parts->host.front() == '[') return parse_ipv6(parts->host).has_value();
  return !has_forbidden_opaque_host_byte(parts->host);
}

// A file URL fails only when "//" brings a host that does not parse (a drive letter such as
// "C:" there is path, not host).
bool file_url_parses(std::string_view rest) {
  const auto is_slash = [](char c) { return c == '/' || c == '\\'; };
  if (rest.size() < 2 || !is_slash(rest[0]) || !is_slash(rest[1])) return true;
  rest.remove_prefix(2);
  const std::string host(rest.substr(0, rest.find_first_of("/\\?#")));
  if (host.empty()) return true;
  if (host.size() == 2 && is_alpha(host[0]) && (host[1] == ':' || host[1] == '|')) return true;
  return normalise_host(percent_decode(host)).has_value();
}

struct Parsed {
  RemoteUrl url;
  bool has_credentials = false;
  bool has_port = false;
};

std::optional<Parsed> parse_absolute_url(std::string_view input) {
  const std::string text = strip_input(input);
  // Scheme: a letter, then letters, digits, "+", "-" or ".", then ":".
  std::size_t colon = 0;
  if (text.empty() || !is_alpha(text[0])) return std::nullopt;
  while (colon < text.size() && text[colon] != ':') {
    const char c = text[colon];
    if (!(is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.')) return std::nullopt;
    ++colon;
  }
  if (colon == text.size()) return std::nullopt;
  std::string scheme = text.substr(0, colon);
  for (char& c : scheme) c = ascii_lower(c);
  std::string rest = text.substr(colon + 1);

  Parsed parsed;
  parsed.url.scheme = scheme;
  // Other schemes are refused right after parsing; only whether the text parses matters for them.
  if (scheme == "file") return file_url_parses(rest) ? std::optional(parsed) : std::nullopt;
  if (!is_special_scheme(scheme)) return other_scheme_parses(rest) ? std::optional(parsed) : std::nullopt;
  // Special schemes: backslashes are slashes before the query, and any run of slashes after the
  // scheme introduces the authority.
  const std::size_t tail_end = rest.find_first_of("?#");
  for (std::size_t i = 0; i < rest.size() && i < tail_end; ++i)
    if (rest[i] == '\\') rest[i] = '/';
  std::size_t skip = 0;
  while (skip < rest.size() && rest[skip] == '/') ++skip;
  rest.erase(0, skip);
  const std::size_t authority_end = rest.find_first_of("/?#");
  const std::string authority = rest.substr(0, authority_end);
  const std::string tail = authority_end == std::string::npos ? std::string() : rest.substr(authority_end);
  // The user information ends at the last "@" (earlier ones belong to it); only whether it names
  // a user or a password matters, so the structural parse below sees the host and port alone.
  std::string host_port = authority;
  if (const std::size_t at = authority.rfind('@'); at != std::string::npos) {
    const std::string_view userinfo(authority.data(), at);
    parsed.has_credentials = !userinfo.empty() && userinfo != ":";
    host_port = authority.substr(at + 1);
  }
  if (host_port.empty()) return std::nullopt;

  auto parts = split_host_port(host_port);
  if (!parts || parts->host.empty()) return std::nullopt;
  auto port_number = parse_port(parts->port);
  if (!port_number) return std::nullopt;
  // The default port of the scheme is dropped, as the standard does; an empty port is none.
  const std::uint32_t default_port = scheme == "ftp" ? 21 : (scheme == "http" || scheme == "ws") ? 80 : 443;
  parsed.has_port = !parts->port.empty() && *port_number != default_port;
  auto host = normalise_host(percent_decode(parts->host));
  if (!host || host->empty()) return std::nullopt;
  parsed.url.host = *host;

  // Path, query and fragment: encoding never adds a "?" or "#", so the first of each still
  // splits the parts.
  const std::string encoded = encode_tail(tail);
  const std::size_t hash = encoded.find('#');
  const std::size_t question = encoded.substr(0, hash).find('?');
  parsed.url.path = normalise_path(std::string_view(encoded).substr(0, std::min(question, hash)));
  if (question != std::string::npos) {
    parsed.url.query = encoded.substr(question + 1, hash == std::string::npos ? hash : hash - question - 1);
    parsed.url.has_query = true;
  }
  if (hash != std::string::npos) {
    parsed.url.fragment = encoded.substr(hash + 1);
    parsed.url.has_fragment = true;
  }
  return parsed;
}

}  // namespace

std::string RemoteUrl::without_fragment() const {
  std::string out = scheme + "://" + host + path;
  if (has_query) out += "?" + query;
  return out;
}

std::string RemoteUrl::href() const {
  std::string out = without_fragment();
  if (has_fragment) out += "#" + fragment;
  return out;
}

std::string resolve_reference(const RemoteUrl& base, std::string_view reference) {
  std::string ref = strip_input(reference);
  if (ref.empty()) return ref;
  // In a special URL a backslash is a slash, up to the query.
  for (std::size_t i = 0; i < ref.size() && ref[i] != '?' && ref[i] != '#'; ++i)
    if (ref[i] == '\\') ref[i] = '/';
  // A scheme of its own makes the reference absolute, except the base's own scheme without "//"
  // after it ("https:/x", "https:x"), which the standard reads as relative.
  std::size_t colon = 0;
  if (is_alpha(ref[0])) {
    while (colon < ref.size() && (is_alpha(ref[colon]) || is_digit(ref[colon]) || ref[colon] == '+' ||
                                  ref[colon] == '-' || ref[colon] == '.'))
      ++colon;
    if (colon < ref.size() && ref[colon] == ':') {
      std::string scheme = ref.substr(0, colon);
      for (char& c : scheme) c = ascii_lower(c);
      const std::string rest = ref.substr(colon + 1);
      if (scheme != base.scheme || rest.starts_with("//")) return ref;
      ref = rest;
      if (ref.empty()) return base.without_fragment();
    }
  }
  const std::string origin = base.scheme + "://" + base.host;
  if (ref.starts_with("//")) return base.scheme + ":" + ref;
  if (ref.front() == '/') return origin + ref;
  if (ref.front() == '?') return origin + base.path + ref;
  if (ref.front() == '#') return base.without_fragment() + ref;
  const std::size_t last_slash = base.path.rfind('/');
  const std::string folder = last_slash == std::string::npos ? "/" : base.path.substr(0, last_slash + 1);
  return origin + folder + ref;
}

Result<RemoteUrl> validate_remote_url(std::string_view url, HostList allowed_hosts) {
  const std::string text(url);
  auto parsed = parse_absolute_url(url);
  if (!parsed) return fail("URL inválida: " + text);
  if (parsed->url.scheme != "https") return fail("Solo se permite HTTPS: " + text);
  if (parsed->has_credentials || parsed->has_port)
    return fail("URL con credenciales o puerto no permitido: " + text);
  if (parsed->url.host.empty()) return fail("La URL no contiene host.");
  for (std::string_view allowed : allowed_hosts)
    if (equal_ignoring_ascii_case(parsed->url.host, allowed)) return std::move(parsed->url);
  return fail("Origen remoto no autorizado: " + parsed->url.host);
}

}  // namespace quarn::security
