/*
 * Fills "${key}" placeholders from a table of pairs and turns profile arguments into a flat list
 * of strings. Both argument forms, the array and the single string, end in
 * substitute_placeholders, which looks keys up through find_placeholder. The functions share no
 * state: the caller fills the table through insert_placeholder and passes it in for reading.
 */
#include "launch/placeholders.h"

#include "base/text.h"
#include "base/utf8.h"
#include "install/rules.h"

namespace quarn::launch {

// A key already present has its value replaced in place, so it keeps its position and stays
// unique.
void insert_placeholder(PlaceholderTable& table, std::string_view key, std::string value) {
  for (auto& [k, v] : table)
    if (k == key) {
      v = std::move(value);
      return;
    }
  table.emplace_back(std::string(key), std::move(value));
}

const std::string* find_placeholder(const PlaceholderTable& table, std::string_view key) {
  for (const auto& [k, v] : table)
    if (k == key) return &v;
  return nullptr;
}

std::string substitute_placeholders(std::string_view text, const PlaceholderTable& table) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  // The first "}" at or after a search start only moves forward with it, so it is looked for
  // again only once a "${" lies past it: the text is read once however many "${" it holds.
  std::size_t close = 0;
  bool close_known = false;
  for (;;) {
    const std::size_t open = text.find("${", pos);
    if (open == std::string_view::npos) break;
    // In "${x${y}" the key "x${y" is unknown, so the search resumes at 2 and finds the next
    // opening at 3; the brace at 6 still lies past it and is reused, giving the key "y".
    if (!close_known || close < open + 2) {
      close = text.find('}', open + 2);
      close_known = true;
    }
    if (close == std::string_view::npos) break;
    out.append(text.substr(pos, open - pos));
    if (const std::string* value = find_placeholder(table, text.substr(open + 2, close - open - 2))) {
      out.append(*value);
      pos = close + 1;
    } else {
      // Not ours: keep "${" and look for the next placeholder right after it.
      out.append("${");
      pos = open + 2;
    }
  }
  // The tail goes out as written, including a "${" that no brace closes.
  out.append(text.substr(pos));
  return out;
}

std::vector<std::string> expand_launch_arguments(const install::LaunchArguments& arguments,
                                                 const PlaceholderTable& table) {
  std::vector<std::string> out;
  if (!arguments) return out;
  for (const auto& argument : *arguments) {
    if (!argument || !install::rules_allow(argument->rules)) continue;
    for (const std::string& value : argument->values) out.push_back(substitute_placeholders(value, table));
  }
  return out;
}

std::vector<std::string> split_at_white_space(std::string_view text) {
  std::vector<std::string> out;
  std::size_t pos = 0, start = 0;
  bool in_piece = false;
  while (pos < text.size()) {
    // Invalid bytes count as part of a piece, so they are kept rather than splitting it.
    const Utf8Char c = decode_utf8(text, pos);
    const bool blank = c.valid && is_unicode_white_space(c.code_point);
    if (blank && in_piece) out.emplace_back(text.substr(start, pos - start));
    if (!blank && !in_piece) start = pos;
    in_piece = !blank;
    pos += c.length;
  }
  if (in_piece) out.emplace_back(text.substr(start));
  return out;
}

std::vector<std::string> split_legacy_arguments(std::string_view text, const PlaceholderTable& table) {
  std::vector<std::string> out;
  for (const std::string& piece : split_at_white_space(text))
    out.push_back(substitute_placeholders(piece, table));
  return out;
}

}  // namespace quarn::launch
