/*
 * Decides whether a profile's rules let an entry apply on this machine and turns Maven coordinates
 * into relative paths. rules_allow walks the list and asks rule_matches about each readable rule,
 * which compares it with the constants of this build. The JSON helpers give borrowed pointers,
 * valid while the value is unchanged.
 */
#include "install/rules.h"

#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "install/platform_rules.h"
#include "security/safe_path.h"

namespace quarn::install {

const nlohmann::json* json_member(const nlohmann::json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  auto it = value.find(key);
  return it == value.end() ? nullptr : &*it;
}

const std::string* json_text(const nlohmann::json& value, std::string_view key) {
  const nlohmann::json* m = json_member(value, key);
  return m && m->is_string() ? m->get_ptr<const std::string*>() : nullptr;
}

namespace {

// Whether one rule applies here; its action is read by the caller.
bool rule_matches(const ProfileRule& rule) {
  // A feature matches only when its value is false: a rule asking for true, or one with an
  // unreadable value, does not apply. An empty object excludes nothing.
  if (rule.features) {
    for (const auto& [name, enabled] : *rule.features) {
      // No optional feature (demo mode, custom resolution, ...) is ever switched on.
      if (!enabled || *enabled) return false;
    }
  }
  if (rule.os) {
    if (const auto& name = rule.os->name; name && *name != kRulesOsName) return false;
    if (const auto& arch = rule.os->arch) {
      if (std::find(kRulesArchNames.begin(), kRulesArchNames.end(), *arch) == kRulesArchNames.end())
        return false;
    }
  }
  return true;
}

}  // namespace

// For an "allow" without conditions followed by a "disallow" for "osx", the first sets yes and the
// second does not match on Linux, so the answer stays yes.
bool rules_allow(const ProfileRules& rules) {
  if (!rules) return true;
  bool allowed = false;
  for (const auto& rule : *rules) {
    // An unreadable rule takes back what earlier ones allowed; a later match can still allow
    // again.
    if (!rule) {
      allowed = false;
      continue;
    }
    if (!rule_matches(*rule)) continue;
    allowed = rule->action && *rule->action == "allow";
  }
  return allowed;
}

// "org.demo:tool:1.2:client@zip" gives "org/demo/tool/1.2/tool-1.2-client.zip". Only the group's
// dots become folders.
Result<std::string> maven_artifact_path(std::string_view text) {
  std::string_view coordinate = text;
  std::string extension = "jar";
  if (auto at = text.find('@'); at != std::string_view::npos) {
    coordinate = text.substr(0, at);
    extension = std::string(text.substr(at + 1));
  }
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    auto colon = coordinate.find(':', start);
    parts.emplace_back(coordinate.substr(start, colon == std::string_view::npos ? colon : colon - start));
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  if (parts.size() != 3 && parts.size() != 4) return fail("Coordenada Maven inválida: " + std::string(text));
  std::string group = parts[0];
  std::replace(group.begin(), group.end(), '.', '/');
  const std::string& artifact = parts[1];
  const std::string& version = parts[2];
  std::string path = group + "/" + artifact + "/" + version + "/" + artifact + "-" + version;
  if (parts.size() == 4) path += "-" + parts[3];
  path += "." + extension;
  // The pieces may hold separators or "..", so the assembled path is checked as a whole.
  QUARN_CHECK(security::safe_relative_path(path));
  return path;
}

bool path_exists(const std::filesystem::path& path) {
  struct stat st {};
  // stat() follows links, so a link whose target is gone counts as missing.
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace quarn::install
