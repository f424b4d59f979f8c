#pragma once
// IPv6 literals in the one text form that URLs and server addresses compare by.
#include <optional>
#include <string>
#include <string_view>

namespace quarn {

// `literal` (no brackets, no zone id) in the standard's form: lower-case hex pieces without
// leading zeros, the first longest run of two or more zero pieces as "::", no dotted IPv4 tail.
// Nothing when it is no IPv6 address.
std::optional<std::string> canonical_ipv6(std::string_view literal);

}  // namespace quarn
