/*
 * Turns name and value pairs into a ready POST request whose Content-Type matches the encoded
 * body; sending it is left to the caller.
 */
#include "auth/text_util.h"

#include <string_view>

#include "base/percent.h"

namespace quarn::auth {

security::HttpRequest form_post(std::string_view url,
                                const std::vector<std::pair<std::string, std::string>>& fields) {
  security::HttpRequest request;
  request.method = "POST";
  request.url = std::string(url);
  request.headers.push_back({"Content-Type", "application/x-www-form-urlencoded"});
  request.body = form_urlencode(fields);
  return request;
}

}  // namespace quarn::auth
