#pragma once
// Version-profile records from JSON values written in a test, read as the installation and the
// launch read them.
#include <nlohmann/json.hpp>

#include "install/version_profile.h"

namespace quarn::test {

inline install::VersionProfile profile_of(const nlohmann::json& value) {
  return install::version_profile_from(value).value();
}

// A library entry; one that is no object reads as an entry with nothing in it.
inline install::ProfileLibrary library_of(const nlohmann::json& value) {
  return json::from_value<json::Lenient<install::ProfileLibrary>>(value).value().value_or(
      install::ProfileLibrary{});
}

// An `arguments.game` or `arguments.jvm` value.
inline install::LaunchArguments arguments_of(const nlohmann::json& value) {
  return json::from_value<install::LaunchArguments>(value).value();
}

// A `rules` value.
inline install::ProfileRules rules_of(const nlohmann::json& value) {
  return json::from_value<install::ProfileRules>(value).value();
}

}  // namespace quarn::test
