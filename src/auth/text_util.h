#pragma once
// Form bodies of the sign-in requests.
#include <string>
#include <utility>
#include <vector>

namespace quarn::auth {

// application/x-www-form-urlencoded, fields in the given order.
std::string form_urlencode(const std::vector<std::pair<std::string, std::string>>& fields);

}  // namespace quarn::auth
