#pragma once
// Counting what a JSON text holds before any of it is read into records, so that a reader can
// refuse a text whose records would take far more memory than the text itself.
#include <cstddef>
#include <string_view>

namespace quarn::json {

// How many values the text holds (every scalar, array and object, at any depth), counted without
// keeping any of them and only up to `limit` + 1. A text that is not well-formed is counted up to
// its first fault (the reading reports the fault).
std::size_t count_values(std::string_view text, std::size_t limit);

}  // namespace quarn::json
