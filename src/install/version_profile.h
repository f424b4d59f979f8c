#pragma once
// The version profile as the installation and the launch read it: the game's own profile of a
// version and the profile a mod loader lays over it (Fabric and Quilt from their metadata services,
// Forge and NeoForge from their installers). Only the members this launcher uses are declared;
// every other member is skipped. The files are written by others and older ones differ in form,
// so a member of another kind than expected reads as absent (a library entry that is no object
// is no library), and a profile that is no object at all reads as an empty one.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "json/lenient.h"

namespace quarn::install {

using json::Lenient;

struct RuleSystem {
  Lenient<std::string> name;
  Lenient<std::string> arch;
  static constexpr auto json_fields() {
    using namespace json;
    return record<RuleSystem>("RuleSystem", defaulted("name", &RuleSystem::name),
                              defaulted("arch", &RuleSystem::arch))
        .objects_only();
  }
};

// One element of a `rules` list: allow or disallow, for a system or for optional features.
struct ProfileRule {
  Lenient<std::string> action;
  Lenient<RuleSystem> os;
  Lenient<std::map<std::string, Lenient<bool>>> features;
  static constexpr auto json_fields() {
    using namespace json;
    return record<ProfileRule>("ProfileRule", defaulted("action", &ProfileRule::action),
                               defaulted("os", &ProfileRule::os),
                               defaulted("features", &ProfileRule::features))
        .objects_only();
  }
};

// A `rules` member; an element that is no object reads as nothing (and disallows).
using ProfileRules = Lenient<std::vector<Lenient<ProfileRule>>>;

// A downloadable file: `downloads.artifact`, a classifier's jar, the client jar, the asset index.
struct ProfileFile {
  Lenient<std::string> id;  // the asset index's name
  Lenient<std::string> path;
  Lenient<std::string> url;
  Lenient<std::string> sha1;
  static constexpr auto json_fields() {
    using namespace json;
    return record<ProfileFile>("ProfileFile", defaulted("id", &ProfileFile::id),
                               defaulted("path", &ProfileFile::path), defaulted("url", &ProfileFile::url),
                               defaulted("sha1", &ProfileFile::sha1))
        .objects_only();
  }
};

struct LibraryDownloads {
  Lenient<ProfileFile> artifact;
  Lenient<std::map<std::string, Lenient<ProfileFile>>> classifiers;
  static constexpr auto json_fields() {
    using namespace json;
    return record<LibraryDownloads>("LibraryDownloads", defaulted("artifact", &LibraryDownloads::artifact),
                                    defaulted("classifiers", &LibraryDownloads::classifiers))
        .objects_only();
  }
};

struct NativesExtract {
  Lenient<std::vector<Lenient<std::string>>> exclude;
  static constexpr auto json_fields() {
    using namespace json;
    return record<NativesExtract>("NativesExtract", defaulted("exclude", &NativesExtract::exclude))
        .objects_only();
  }
};

// One element of `libraries`: a Maven name with its download, or the classifiers of native jars
// per system, each under its rules.
struct ProfileLibrary {
  Lenient<std::string> name;
  Lenient<std::string> url;   // the Maven repository, when the entry has no download of its own
  Lenient<std::string> sha1;  // of the jar found in that repository
  Lenient<LibraryDownloads> downloads;
  ProfileRules rules;
  Lenient<std::map<std::string, Lenient<std::string>>> natives;
  Lenient<NativesExtract> extract;
  static constexpr auto json_fields() {
    using namespace json;
    return record<ProfileLibrary>(
               "ProfileLibrary", defaulted("name", &ProfileLibrary::name),
               defaulted("url", &ProfileLibrary::url), defaulted("sha1", &ProfileLibrary::sha1),
               defaulted("downloads", &ProfileLibrary::downloads), defaulted("rules", &ProfileLibrary::rules),
               defaulted("natives", &ProfileLibrary::natives), defaulted("extract", &ProfileLibrary::extract))
        .objects_only();
  }

  // `downloads.artifact`, when it is an object.
  const ProfileFile* artifact() const {
    return downloads && downloads->artifact ? &*downloads->artifact : nullptr;
  }
};

// One element of `arguments.game` or `arguments.jvm`: a text, or texts under rules.
struct LaunchArgument {
  ProfileRules rules;               // absent for a plain text
  std::vector<std::string> values;  // a `value` of another kind gives none
  static bool json_takes(json::Kind kind) { return kind == json::Kind::String || kind == json::Kind::Object; }
};

// `arguments.game` or `arguments.jvm`; an element of another kind reads as nothing.
using LaunchArguments = Lenient<std::vector<Lenient<LaunchArgument>>>;

struct ProfileArguments {
  LaunchArguments game;
  LaunchArguments jvm;
  static constexpr auto json_fields() {
    using namespace json;
    return record<ProfileArguments>("ProfileArguments", defaulted("game", &ProfileArguments::game),
                                    defaulted("jvm", &ProfileArguments::jvm))
        .objects_only();
  }
};

struct GameDownloads {
  Lenient<ProfileFile> client;
  static constexpr auto json_fields() {
    using namespace json;
    return record<GameDownloads>("GameDownloads", defaulted("client", &GameDownloads::client)).objects_only();
  }
};

struct ProfileJava {
  Lenient<std::uint32_t> major_version;
  static constexpr auto json_fields() {
    using namespace json;
    return record<ProfileJava>("ProfileJava", defaulted("majorVersion", &ProfileJava::major_version))
        .objects_only();
  }
};

struct VersionProfile {
  Lenient<std::string> inherits_from;
  Lenient<std::string> main_class;
  Lenient<std::string> type;
  Lenient<std::string> minecraft_arguments;  // the one argument text of older profiles
  Lenient<ProfileArguments> arguments;
  Lenient<std::vector<Lenient<ProfileLibrary>>> libraries;
  Lenient<ProfileFile> asset_index;
  Lenient<GameDownloads> downloads;
  Lenient<ProfileJava> java_version;
  static constexpr auto json_fields() {
    using namespace json;
    return record<VersionProfile>("VersionProfile", defaulted("inheritsFrom", &VersionProfile::inherits_from),
                                  defaulted("mainClass", &VersionProfile::main_class),
                                  defaulted("type", &VersionProfile::type),
                                  defaulted("minecraftArguments", &VersionProfile::minecraft_arguments),
                                  defaulted("arguments", &VersionProfile::arguments),
                                  defaulted("libraries", &VersionProfile::libraries),
                                  defaulted("assetIndex", &VersionProfile::asset_index),
                                  defaulted("downloads", &VersionProfile::downloads),
                                  defaulted("javaVersion", &VersionProfile::java_version))
        .objects_only();
  }

  // The library entries that are objects, in their order.
  std::vector<const ProfileLibrary*> library_entries() const;
};

// The profile in `text` (a JSON text under the strict reader's rules of form), or the reader's
// description of the fault with its line and column.
Result<VersionProfile> read_version_profile_text(std::string_view text);
// The profile held by an already parsed value.
Result<VersionProfile> version_profile_from(const nlohmann::json& value);

}  // namespace quarn::install

namespace quarn::json {

template <>
struct Codec<install::LaunchArgument> {
  static Result<void> read(Source& src, install::LaunchArgument& out);
};

}  // namespace quarn::json
