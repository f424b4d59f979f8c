#pragma once
// Form bodies of the sign-in requests.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/percent.h"
#include "security/http_client.h"

namespace quarn::auth {

// A POST of such a form.
security::HttpRequest form_post(std::string_view url,
                                const std::vector<std::pair<std::string, std::string>>& fields);

}  // namespace quarn::auth
