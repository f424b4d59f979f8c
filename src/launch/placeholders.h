#pragma once
// The "${key}" placeholders of profile arguments, and the expansion of those arguments: argument
// arrays (strings and rule-guarded objects) and the one-string argument form of old profiles.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "install/version_profile.h"

namespace quarn::launch {

// Keys and their values, in the order they were filled; each key once.
using PlaceholderTable = std::vector<std::pair<std::string, std::string>>;

void insert_placeholder(PlaceholderTable& table, std::string_view key, std::string value);
// The value of `key`, or nullptr.
const std::string* find_placeholder(const PlaceholderTable& table, std::string_view key);

// Every "${key}" whose key is in the table replaced by its value; unknown ones stay as written.
// Values are not searched again, so a value holding "${…}" is left as it is.
std::string substitute_placeholders(std::string_view text, const PlaceholderTable& table);

// An argument array of a profile: each string one argument, objects taken when their rules
// allow them (their `value` a string or an array of strings). Anything else gives nothing.
std::vector<std::string> expand_launch_arguments(const install::LaunchArguments& arguments,
                                                 const PlaceholderTable& table);

// An old profile's argument string, split at white space before substitution so that a value
// holding blanks stays one argument.
std::vector<std::string> split_legacy_arguments(std::string_view text, const PlaceholderTable& table);

// The pieces of `text` between runs of Unicode white space.
std::vector<std::string> split_at_white_space(std::string_view text);

}  // namespace quarn::launch
