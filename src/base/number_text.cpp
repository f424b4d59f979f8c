#include "base/number_text.h"

#include <charconv>

namespace quarn {

std::string fixed_decimal(double value, int decimals) {
  // Any double in fixed notation has at most 309 integer digits.
  char text[512];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  if (ec != std::errc()) return "?";
  return std::string(text, end);
}

}  // namespace quarn
