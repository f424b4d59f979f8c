#include "auth/text_util.h"

#include <string_view>

#include "base/percent.h"

namespace quarn::auth {

std::string form_urlencode(const std::vector<std::pair<std::string, std::string>>& fields) {
  auto encode = [](std::string_view s, std::string& out) {
    for (unsigned char c : s) {
      if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' ||
          c == '-' || c == '.' || c == '_') {
        out += static_cast<char>(c);
      } else if (c == ' ') {
        out += '+';
      } else {
        append_percent_escape(out, c);
      }
    }
  };
  std::string out;
  for (const auto& [k, v] : fields) {
    if (!out.empty()) out += '&';
    encode(k, out);
    out += '=';
    encode(v, out);
  }
  return out;
}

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
