#pragma once
// Version-profile records from JSON values written in a test, read as the installation and the
// launch read them.
#include <nlohmann/json.hpp>

#include "downloader/version_profile.h"

namespace quarn::test {

inline downloader::VersionProfile profile_of(const nlohmann::json& value) {
  return downloader::version_profile_from(value).value();
}

// A library entry; one that is no object reads as an entry with nothing in it.
inline downloader::ProfileLibrary library_of(const nlohmann::json& value) {
  return json::from_value<json::Lenient<downloader::ProfileLibrary>>(value).value().value_or(
      downloader::ProfileLibrary{});
}

// An `arguments.game` or `arguments.jvm` value.
inline downloader::LaunchArguments arguments_of(const nlohmann::json& value) {
  return json::from_value<downloader::LaunchArguments>(value).value();
}

// A `rules` value.
inline downloader::ProfileRules rules_of(const nlohmann::json& value) {
  return json::from_value<downloader::ProfileRules>(value).value();
}

}  // namespace quarn::test
