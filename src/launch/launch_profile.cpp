/*
 * Turns the installed files of one game version, plus an optional loader profile, into the values
 * the command line is built from. locate_game_files gives the paths, the readers load and check
 * what lies there, and derive_launch_profile merges the two profiles. The required Java and the
 * asset index come from the version profile alone. No state is kept between calls, but the disk is
 * consulted again while the class path is built, so the libraries must be in place by then.
 */
#include "launch/launch_profile.h"

#include <unordered_set>

#include "base/utf8.h"
#include "install/game_files.h"
#include "install/platform_rules.h"
#include "install/rules.h"
#include "instances/launcher_files.h"
#include "json/json.h"
#include "platform/atomic_file.h"
#include "security/safe_path.h"

namespace quarn::launch {

namespace fs = std::filesystem;

namespace {

// A text member from the loader profile, else from the version profile.
const std::string* overlay_text(const VersionProfile& version_profile, const VersionProfile* loader_profile,
                                json::Lenient<std::string> VersionProfile::*member) {
  // The result points into one of the two profiles and is valid only as long as that profile is.
  if (loader_profile && loader_profile->*member) return &*(loader_profile->*member);
  return version_profile.*member ? &*(version_profile.*member) : nullptr;
}

}  // namespace

// Does not report whether the files exist; read_version_profile and check_client_jar find that
// out. Version 1.20.1 gives 1.20.1.json and 1.20.1.jar in the version's folder.
Result<GameFiles> locate_game_files(const fs::path& data_dir, std::string_view version) {
  const fs::path core = install::minecraft_core_dir(data_dir);
  QUARN_TRY(const fs::path dir, install::version_dir(core, version));
  const std::string name(version);
  return GameFiles{dir / (name + ".json"), dir / (name + ".jar"), dir / "natives",
                   install::libraries_dir(core), install::assets_dir(core)};
}

Result<VersionProfile> read_version_profile(const fs::path& path) {
  auto text = platform::read_file(path, nullptr, kMaxProfileBytes);
  if (!text || !is_valid_utf8(*text))
    return fail("Esta instancia todavía no está instalada en disco. Instálala primero antes de jugar.");
  auto profile = install::read_version_profile_text(*text);
  if (!profile) return fail("Perfil de versión corrupto: " + profile.error());
  return std::move(profile).value();
}

Result<void> check_client_jar(const fs::path& path) {
  if (!install::path_exists(path)) return fail("Falta el archivo client.jar. Reinstala la instancia.");
  return {};
}

Result<std::optional<VersionProfile>> read_loader_profile(const fs::path& instance_dir) {
  const fs::path path = instance_dir / instances::kLoaderProfileFile;
  // An absent file is a success without a value, as for an unmodded instance. A file that is there
  // but cannot be read or parsed is a failure, so a modded instance is not started as the plain
  // game.
  if (!install::path_exists(path)) return std::optional<VersionProfile>{};
  std::string cause;
  auto text = platform::read_file(path, &cause, kMaxProfileBytes);
  if (!text) return fail("No se pudo leer loader_profile.json: " + cause);
  if (!is_valid_utf8(*text))
    return fail("No se pudo leer loader_profile.json: el archivo no es texto UTF-8 válido");
  auto profile = install::read_version_profile_text(*text);
  if (!profile) return fail("loader_profile.json inválido: " + profile.error());
  return std::optional<VersionProfile>(std::move(profile).value());
}

std::uint32_t required_java_major(const VersionProfile& version_profile) {
  const auto& java = version_profile.java_version;
  return java && java->major_version ? *java->major_version : 8;
}

std::optional<fs::path> library_jar_path(const ProfileLibrary& entry, const fs::path& libraries) {
  // A checked relative path has plain segments only, so joining the texts gives the same path.
  auto below = [&](const std::string& rel) { return fs::path(libraries.native() + "/" + rel); };
  // A download path that fails the check is no error by itself: control falls through to the Maven
  // name.
  if (const install::ProfileFile* artifact = entry.artifact(); artifact && artifact->path)
    if (security::safe_relative_path(*artifact->path)) return below(*artifact->path);
  if (entry.name)
    if (auto maven = install::maven_artifact_path(*entry.name))  // checked as a relative path there
      return below(*maven);
  return std::nullopt;
}

std::optional<std::string> library_key(const ProfileLibrary& entry) {
  const auto& name = entry.name;
  if (!name) return std::nullopt;
  // Cuts off an "@jar" style extension first, so that it cannot end up in the classifier; without
  // an '@' the whole name stays.
  const std::string_view coordinate = std::string_view(*name).substr(0, name->find('@'));
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t colon = coordinate.find(':', start);
    parts.push_back(coordinate.substr(start, colon == std::string_view::npos ? colon : colon - start));
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  // Group, artifact and version are the minimum. "org.demo:lib:1.0" gives "org.demo:lib:", and
  // "org.demo:lib:1.0:linux@jar" gives "org.demo:lib:linux", so a jar with a classifier and the
  // plain one never share a key.
  if (parts.size() < 3) return std::nullopt;
  std::string key = std::string(parts[0]) + ":" + std::string(parts[1]) + ":";
  if (parts.size() >= 4) key += parts[3];
  return key;
}

std::vector<fs::path> build_classpath(const VersionProfile& version_profile,
                                      const VersionProfile* loader_profile, const fs::path& libraries,
                                      const fs::path& client_jar) {
  std::vector<fs::path> classpath;
  // Every path here is the libraries folder joined with plain segments, so equal paths have equal
  // texts.
  std::unordered_set<std::string> on_classpath;
  std::unordered_set<std::string> loader_keys;
  auto add = [&](const ProfileLibrary& entry) -> bool {
    auto path = library_jar_path(entry, libraries);
    // The insert comes last, so only jars that exist are remembered. False means nothing was
    // added: no usable path, no file on disk, or a jar already listed.
    if (!path || !install::path_exists(*path) || !on_classpath.insert(path->native()).second) return false;
    classpath.push_back(std::move(*path));
    return true;
  };
  if (loader_profile) {
    for (const ProfileLibrary* entry : loader_profile->library_entries()) {
      if (!install::rules_allow(entry->rules)) continue;
      // Only a loader library that really got onto the class path may hide an official one. If its
      // jar is missing, the official library of the same key is still used.
      if (!add(*entry)) continue;
      if (auto key = library_key(*entry)) loader_keys.insert(*key);
    }
  }
  for (const ProfileLibrary* entry : version_profile.library_entries()) {
    if (!install::rules_allow(entry->rules)) continue;
    // A loader's "org.demo:lib:2.0" hides the official "org.demo:lib:1.0", so one class does not
    // come in two versions. Official keys are not recorded, so official entries never hide one
    // another by key.
    if (auto key = library_key(*entry); key && loader_keys.count(*key)) continue;
    add(*entry);
  }
  // Added without a look at the disk; prepare_launch has run check_client_jar before. Java
  // searches the class path in order, so classes in the libraries win over those in the client
  // jar.
  classpath.push_back(client_jar);
  return classpath;
}

std::string path_text(const fs::path& path) {
  return path.native();
}

std::string classpath_text(const std::vector<fs::path>& classpath) {
  std::string text;
  for (const fs::path& entry : classpath) {
    // The separator goes only between entries: an empty one at either end would make Java search
    // the working folder too.
    if (!text.empty()) text += install::kClasspathSeparator;
    text += path_text(entry);
  }
  return text;
}

Result<LaunchProfile> derive_launch_profile(const VersionProfile& version_profile,
                                            const VersionProfile* loader_profile, const GameFiles& files,
                                            std::string_view version, const fs::path& instance_dir) {
  LaunchProfile out;
  out.classpath_entries = build_classpath(version_profile, loader_profile, files.libraries, files.client_jar);
  out.classpath = classpath_text(out.classpath_entries);
  const std::string* main_class = overlay_text(version_profile, loader_profile, &VersionProfile::main_class);
  if (!main_class) return fail("No se encontró mainClass en el perfil de Minecraft.");
  out.main_class = *main_class;

  const auto& index = version_profile.asset_index;
  out.asset_index_name = index && index->id ? *index->id : std::string(version);
  // The name comes from the profile and becomes part of a path, so it has to pass the check before
  // it is joined; a refusal ends the whole derivation.
  QUARN_TRY(const fs::path index_rel, security::safe_relative_path(out.asset_index_name));
  const fs::path virtual_assets = files.assets / "virtual" / index_rel;
  // With an index named "legacy" this is assets/virtual/legacy if that exists, else the instance's
  // resources folder, whose existence is not checked.
  out.game_assets = install::path_exists(virtual_assets) ? virtual_assets : instance_dir / "resources";

  const std::string* type = overlay_text(version_profile, loader_profile, &VersionProfile::type);
  // Unlike the main class, a missing type does not stop the launch.
  out.version_type = type ? *type : "release";
  return out;
}

}  // namespace quarn::launch
