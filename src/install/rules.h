#pragma once
// Which profile libraries and arguments apply to this machine, and where a Maven coordinate
// lives under `libraries`. The installation and the launch use these with the same meaning.
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "install/version_profile.h"

namespace quarn::install {

// Whether an entry under these rules applies here: yes without a list, else as the last rule that
// matches this machine says (no rule matching, or an empty list, means no).
bool rules_allow(const ProfileRules& rules);

// group:artifact:version[:classifier][@extension] ->
// group/path/artifact/version/artifact-version[-classifier].ext
Result<std::string> maven_artifact_path(std::string_view coordinate);

// True when the file system reports metadata for the path (a file or a folder).
bool path_exists(const std::filesystem::path& path);

// The member `key` of `value` when `value` is an object holding it, else nullptr.
const nlohmann::json* json_member(const nlohmann::json& value, std::string_view key);
// The text of member `key`, or nullptr when it is missing or not text.
const std::string* json_text(const nlohmann::json& value, std::string_view key);

}  // namespace quarn::install
