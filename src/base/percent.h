#pragma once
// Percent escapes of URLs and form bodies.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarn {

// "%XX" escapes (either case) decoded; a "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text);

// Appends "%XX" with upper-case digits.
void append_percent_escape(std::string& out, unsigned char byte);

// application/x-www-form-urlencoded pairs, in the given order.
std::string form_urlencode(const std::vector<std::pair<std::string, std::string>>& pairs);

}  // namespace quarn
