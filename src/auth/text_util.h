#pragma once
// Small text helpers of the sign-in code (trimming and UTF-8 checks live in json/text.h).
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarn::auth {

// Invalid sequences become U+FFFD, as a lossy decoder of a response body does.
std::string utf8_lossy(std::string_view bytes);
// application/x-www-form-urlencoded, fields in the given order.
std::string form_urlencode(const std::vector<std::pair<std::string, std::string>>& fields);

}  // namespace quarn::auth
