/*
 * Decodes and writes percent escapes, and builds form bodies from name and value pairs.
 */
#include "base/percent.h"

#include "base/ascii.h"
#include "base/hex.h"

namespace quarn {

std::string percent_decode(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    // Both digits must lie within the text, so a cut-off escape such as "%4" at the end is copied
    // as it stands, while "%41" gives "A".
    if (in[i] == '%' && i + 2 < in.size() && is_hex_digit(in[i + 1]) && is_hex_digit(in[i + 2])) {
      out.push_back(static_cast<char>(hex_digit_value(in[i + 1]) * 16 + hex_digit_value(in[i + 2])));
      i += 2;
    } else {
      out.push_back(in[i]);
    }
  }
  return out;
}

void append_percent_escape(std::string& out, unsigned char byte) {
  out.push_back('%');
  append_hex_byte(out, byte, true);
}

std::string form_urlencode(const std::vector<std::pair<std::string, std::string>>& pairs) {
  auto encode = [](std::string_view text, std::string& out) {
    // Works byte by byte, so a character outside ASCII becomes one escape per UTF-8 byte: "ñ"
    // gives "%C3%B1".
    for (unsigned char c : text) {
      if (is_ascii_alnum(static_cast<char>(c)) || c == '*' || c == '-' || c == '.' || c == '_')
        out += static_cast<char>(c);
      else if (c == ' ')
        out += '+';
      else
        append_percent_escape(out, c);
    }
  };
  std::string out;
  for (const auto& [name, value] : pairs) {
    if (!out.empty()) out += '&';
    encode(name, out);
    out += '=';
    encode(value, out);
  }
  return out;
}

}  // namespace quarn
