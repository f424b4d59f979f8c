#pragma once
// What the launch reads of an installation: the version profile and client jar in the shared game
// files and, for a modded instance, the loader profile in the instance folder; and what it
// derives from them: the class path, the main class, the asset settings and the version type.
// The loader profile lies over the version profile: its libraries come first and hide official
// ones of the same key, and its main class and version type win.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "install/version_profile.h"

namespace quarn::launch {

using install::ProfileLibrary;
using install::VersionProfile;

inline constexpr std::uintmax_t kMaxProfileBytes = 64 * 1024 * 1024;

struct GameFiles {
  std::filesystem::path version_profile;
  std::filesystem::path client_jar;
  std::filesystem::path natives;
  std::filesystem::path libraries;
  std::filesystem::path assets;
};

// The paths of game version `version` under `data_dir`, after checking it as a relative path.
Result<GameFiles> locate_game_files(const std::filesystem::path& data_dir, std::string_view version);

// The version profile ("todavía no está instalada" when it cannot be read as UTF-8 text, "Perfil
// de versión corrupto: …" when it is no JSON).
Result<VersionProfile> read_version_profile(const std::filesystem::path& path);

// "Falta el archivo client.jar. Reinstala la instancia." when the client jar is not there.
Result<void> check_client_jar(const std::filesystem::path& path);

// loader_profile.json of the instance folder, or nothing when there is none.
Result<std::optional<VersionProfile>> read_loader_profile(const std::filesystem::path& instance_dir);

// javaVersion.majorVersion of the version profile, else 8.
std::uint32_t required_java_major(const VersionProfile& version_profile);

// The jar of a library entry under `libraries`: its download path when that is a safe relative
// path, else the path of its Maven name; nothing when neither gives one.
std::optional<std::filesystem::path> library_jar_path(const ProfileLibrary& entry,
                                                      const std::filesystem::path& libraries);

// "group:artifact:" or "group:artifact:classifier" from the entry's name (the version never
// takes part), or nothing.
std::optional<std::string> library_key(const ProfileLibrary& entry);

// Loader libraries, then official ones not hidden by a loader library of the same key, each jar
// that exists once, and the client jar last.
std::vector<std::filesystem::path> build_classpath(const VersionProfile& version_profile,
                                                   const VersionProfile* loader_profile,
                                                   const std::filesystem::path& libraries,
                                                   const std::filesystem::path& client_jar);

// The entries joined with the class-path separator, each one's bytes as they are.
std::string classpath_text(const std::vector<std::filesystem::path>& classpath);

// A path as the game's command line carries it: its own bytes, never made text with U+FFFD (which
// would name another file); the launch refuses a command line that is not UTF-8 text.
std::string path_text(const std::filesystem::path& path);

struct LaunchProfile {
  std::string classpath;  // classpath_entries joined
  std::string main_class;
  std::string asset_index_name;
  std::filesystem::path game_assets;
  std::string version_type;
  std::vector<std::filesystem::path> classpath_entries;
};

// Everything the command line needs from the two profiles; fails with "No se encontró mainClass
// en el perfil de Minecraft." or the refusal of an unsafe asset index name.
Result<LaunchProfile> derive_launch_profile(const VersionProfile& version_profile,
                                            const VersionProfile* loader_profile, const GameFiles& files,
                                            std::string_view version,
                                            const std::filesystem::path& instance_dir);

}  // namespace quarn::launch
