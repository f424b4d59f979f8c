/*
 * Reads version profiles from JSON text or an already parsed value, tolerating parts that do not
 * have the expected shape. A launch argument may be a bare text or an object with rules and a
 * value; its codec brings both to the same form, a rule set with a list of texts.
 */
#include "install/version_profile.h"

namespace quarn::install {

namespace {

// The `value` of a conditional argument: one text, or a list whose texts are taken.
struct ArgumentValue {
  std::vector<std::string> pieces;
  static bool json_takes(json::Kind kind) { return kind == json::Kind::String || kind == json::Kind::Array; }
};

}  // namespace
}  // namespace quarn::install

namespace quarn::json {

template <>
struct Codec<install::ArgumentValue> {
  static Result<void> read(Source& src, install::ArgumentValue& out) {
    auto kind = src.peek();
    if (!kind) return kind.take_error();
    if (*kind == Kind::String) {
      QUARN_TRY(std::string text, src.read_string());
      out.pieces = {std::move(text)};
      return {};
    }
    // Each element is read leniently, so one of the wrong type is dropped without losing the
    // others.
    std::vector<Lenient<std::string>> pieces;
    QUARN_CHECK(read_into(src, pieces));
    out.pieces.clear();
    for (auto& piece : pieces)
      if (piece) out.pieces.push_back(std::move(*piece));
    return {};
  }
};

}  // namespace quarn::json

namespace quarn::install {

namespace {

struct ConditionalArgument {
  ProfileRules rules;
  Lenient<ArgumentValue> value;
  static constexpr auto json_fields() {
    using namespace json;
    return record<ConditionalArgument>("ConditionalArgument", defaulted("rules", &ConditionalArgument::rules),
                                       defaulted("value", &ConditionalArgument::value))
        .objects_only();
  }
};

}  // namespace

// The pointers refer to entries inside this profile, so it must outlive them and its list must not
// change. Unreadable entries are left out.
std::vector<const ProfileLibrary*> VersionProfile::library_entries() const {
  std::vector<const ProfileLibrary*> out;
  if (!libraries) return out;
  out.reserve(libraries->size());
  for (const auto& entry : *libraries)
    if (entry) out.push_back(&*entry);
  return out;
}

// Errors from the JSON reader are passed on, while a lenient result without a value becomes an
// empty profile.
Result<VersionProfile> read_version_profile_text(std::string_view text) {
  QUARN_TRY(Lenient<VersionProfile> profile, json::from_text<Lenient<VersionProfile>>(text));
  return profile ? std::move(*profile) : VersionProfile{};
}

Result<VersionProfile> version_profile_from(const nlohmann::json& value) {
  QUARN_TRY(Lenient<VersionProfile> profile, json::from_value<Lenient<VersionProfile>>(value));
  return profile ? std::move(*profile) : VersionProfile{};
}

}  // namespace quarn::install

namespace quarn::json {

Result<void> Codec<install::LaunchArgument>::read(Source& src, install::LaunchArgument& out) {
  auto kind = src.peek();
  if (!kind) return kind.take_error();
  if (*kind == Kind::String) {
    QUARN_TRY(std::string text, src.read_string());
    // A bare text gets no rules, which rules_allow takes as yes, so it applies everywhere.
    out = {{}, {std::move(text)}};
    return {};
  }
  install::ConditionalArgument conditional;
  QUARN_CHECK(read_into(src, conditional));
  out.rules = std::move(conditional.rules);
  // A missing or unreadable value leaves an empty list: the argument keeps its rules but adds no
  // text.
  out.values = conditional.value ? std::move(conditional.value->pieces) : std::vector<std::string>{};
  return {};
}

}  // namespace quarn::json
