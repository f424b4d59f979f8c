#pragma once
// The game's command line: memory, the user's JVM options, the profiles' JVM and game
// arguments, and the placeholder table they are filled from; and the environment it runs in.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "launch/launch_profile.h"
#include "launch/placeholders.h"

namespace quarn::launch {

inline constexpr std::uint32_t kMinMemoryMb = 1024;
inline constexpr std::uint32_t kMaxMemoryMb = 65536;

// The instance's memory when set, else the request's, within 1024..65536 MB.
std::uint32_t launch_memory_mb(std::optional<std::uint32_t> instance_mb, std::uint32_t request_mb);

// The account id without its hyphens.
std::string undashed_id(std::string_view id);

struct PlayerIdentity {
  std::string username;
  std::string uuid;          // undashed
  std::string access_token;  // "0" for an offline account
  std::string user_type;     // "legacy" or "msa"
};

struct PlaceholderInputs {
  PlayerIdentity player;
  std::string version;
  std::filesystem::path game_dir;
  GameFiles files;
  LaunchProfile profile;
  std::string launcher_version;
};

PlaceholderTable fill_placeholders(const PlaceholderInputs& in);

// The user's JVM options split at white space, without the memory options (-Xmx…, -Xms…) that
// the launcher sets itself; not substituted.
std::vector<std::string> user_jvm_options(const std::optional<std::string>& jvm_args);

struct CommandLineInputs {
  std::uint32_t memory_mb = kMinMemoryMb;
  std::optional<std::string> jvm_args;
  const VersionProfile* version_profile = nullptr;
  const VersionProfile* loader_profile = nullptr;  // null: none
  std::filesystem::path natives;
  std::string main_class;
  const PlaceholderTable* placeholders = nullptr;
};

// The command line but the Java executable, in its three parts.
struct GameCommandLine {
  std::vector<std::string> jvm;
  std::string main_class;
  std::vector<std::string> game;
  // The three parts in one list, in their order.
  std::vector<std::string> joined() &&;
};
GameCommandLine build_command_line(const CommandLineInputs& in);

// build_command_line(in).joined(): JVM arguments, main class, game arguments.
std::vector<std::string> build_game_arguments(const CommandLineInputs& in);

// The paths the launch itself names on the command line: each class-path entry and the game's
// folders.
std::vector<std::filesystem::path> named_paths(const PlaceholderInputs& in);

// Java splits the value of a path list at ':' (install::kClasspathSeparator): the class path and
// the module path (-cp, -p and their other spellings), -Djava.class.path, -Djava.library.path,
// -Xbootclasspath/a: and Forge's -DlegacyClassPath. One of `paths` holding ':' inside such a value
// of the JVM arguments `jvm` would reach Java as pieces that name nothing: "No se puede iniciar el
// juego: la ruta «…» contiene «:», que Java toma como separador entre las rutas de «-cp», …". A path
// handed on alone (Java's own, the game's folder after --gameDir) is not split, and passes.
Result<void> check_path_lists(const std::vector<std::string>& jvm,
                              const std::vector<std::filesystem::path>& paths);

// The launcher's environment for the game, without the launcher's own QUARN_* settings (such as
// a CurseForge key) that no mod has any business reading.
std::vector<std::string> game_environment(const char* const* environ_block);

// "Iniciando Mi mundo (1.20.1 · Fabric) con Java 17 y 4096 MB RAM..."
std::string first_log_line(std::string_view name, std::string_view version, std::string_view loader,
                           std::uint32_t java_major, std::uint32_t memory_mb);

}  // namespace quarn::launch
