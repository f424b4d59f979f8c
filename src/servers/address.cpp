#include "servers/address.h"

#include <optional>

#include "base/ipv6.h"
#include "base/text.h"

namespace quarn::servers {

namespace {

constexpr const char* kInvalidAddress = "Dirección de servidor inválida.";
constexpr const char* kInvalidFormat = "Formato de dirección de servidor inválido.";

bool is_address_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == ':' || c == '[' || c == ']';
}

// Decimal digits up to 65535; nothing for anything else. An empty port is no port.
std::optional<std::uint16_t> parse_port(std::string_view digits) {
  if (digits.empty()) return kDefaultServerPort;
  std::uint32_t number = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + static_cast<std::uint32_t>(c - '0');
    if (number > 65535) return std::nullopt;
  }
  return static_cast<std::uint16_t>(number);
}

}  // namespace

Result<ServerAddress> parse_server_address(std::string_view address) {
  const std::string_view text = trim_unicode(address);
  if (text.empty() || text.size() > kMaxServerAddressBytes) return fail(kInvalidAddress);
  for (char c : text)
    if (!is_address_byte(c)) return fail(kInvalidAddress);

  // The text is read as the authority of "tcp://" + text, by the URL rules for a scheme without
  // special meaning: the first ':' outside brackets ends the host, and the host is kept as
  // written unless it is a bracketed IPv6 literal. With the bytes allowed above there is no path,
  // query, user or percent sign to consider.
  bool inside_brackets = false;
  std::size_t host_end = 0;
  for (; host_end < text.size(); ++host_end) {
    const char c = text[host_end];
    if (c == '[') inside_brackets = true;
    if (c == ']') inside_brackets = false;
    if (c == ':' && !inside_brackets) break;
  }
  const std::string_view host = text.substr(0, host_end);
  const bool has_port_separator = host_end < text.size();
  if (has_port_separator && host.empty()) return fail(kInvalidFormat);

  ServerAddress out;
  if (!host.empty() && host.front() == '[') {
    if (host.size() < 2 || host.back() != ']') return fail(kInvalidFormat);
    auto literal = canonical_ipv6(host.substr(1, host.size() - 2));
    if (!literal) return fail(kInvalidFormat);
    out.host = std::move(*literal);
  } else {
    // Brackets belong only around an IPv6 literal.
    if (host.find_first_of("[]") != std::string_view::npos) return fail(kInvalidFormat);
    out.host = std::string(host);
  }
  if (out.host.empty()) return fail("Host de servidor ausente.");

  if (has_port_separator) {
    auto port = parse_port(text.substr(host_end + 1));
    if (!port) return fail(kInvalidFormat);
    out.port = *port;
  }
  return out;
}

}  // namespace quarn::servers
