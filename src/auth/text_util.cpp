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

}  // namespace quarn::auth
