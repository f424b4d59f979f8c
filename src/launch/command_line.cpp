/*
 * Assembles the arguments and environment for starting the game under Java. fill_placeholders
 * turns the player, profile and folders into a table, and build_command_line expands the profiles'
 * argument lists with it, keeping JVM options, main class and game arguments apart until joined()
 * puts them in order. check_path_lists looks through the JVM options for paths that Java would
 * split in two, with named_paths gathering the paths to look for.
 */
#include "launch/command_line.h"

#include <algorithm>
#include <array>

#include "base/utf8.h"
#include "install/platform_rules.h"
#include "install/rules.h"

namespace quarn::launch {

std::uint32_t launch_memory_mb(std::optional<std::uint32_t> instance_mb, std::uint32_t request_mb) {
  // The instance's own setting wins over the requested one, and whichever is used is brought into
  // the allowed range.
  return std::clamp(instance_mb.value_or(request_mb), kMinMemoryMb, kMaxMemoryMb);
}

std::string undashed_id(std::string_view id) {
  std::string out;
  for (char c : id)
    if (c != '-') out += c;
  return out;
}

PlaceholderTable fill_placeholders(const PlaceholderInputs& in) {
  PlaceholderTable t;
  const PlayerIdentity& p = in.player;
  insert_placeholder(t, "auth_player_name", p.username);
  insert_placeholder(t, "auth_uuid", p.uuid);
  insert_placeholder(t, "auth_access_token", p.access_token);
  // An access token of "0" gives the session "0"; any other is combined with the id as
  // token:TOKEN:UUID.
  insert_placeholder(t, "auth_session",
                     p.access_token == "0" ? "0" : "token:" + p.access_token + ":" + p.uuid);
  insert_placeholder(t, "user_type", p.user_type);
  insert_placeholder(t, "user_properties", "{}");
  insert_placeholder(t, "version_name", in.version);
  insert_placeholder(t, "version_type", in.profile.version_type);
  insert_placeholder(t, "game_directory", path_text(in.game_dir));
  insert_placeholder(t, "assets_root", path_text(in.files.assets));
  insert_placeholder(t, "assets_index_name", in.profile.asset_index_name);
  insert_placeholder(t, "game_assets", path_text(in.profile.game_assets));
  insert_placeholder(t, "natives_directory", path_text(in.files.natives));
  insert_placeholder(t, "library_directory", path_text(in.files.libraries));
  insert_placeholder(t, "classpath", in.profile.classpath);
  insert_placeholder(t, "classpath_separator", std::string(1, install::kClasspathSeparator));
  insert_placeholder(t, "launcher_name", "QuarnLauncher");
  insert_placeholder(t, "launcher_version", in.launcher_version);
  insert_placeholder(t, "clientid", "");
  insert_placeholder(t, "auth_xuid", "");
  return t;
}

// Drops the user's heap sizes, such as -Xmx4G. build_command_line writes its own first, and Java
// obeys the last one given, so a user's option left in would override memory_mb.
std::vector<std::string> user_jvm_options(const std::optional<std::string>& jvm_args) {
  std::vector<std::string> out;
  if (!jvm_args) return out;
  for (std::string& piece : split_at_white_space(*jvm_args))
    if (!piece.starts_with("-Xmx") && !piece.starts_with("-Xms")) out.push_back(std::move(piece));
  return out;
}

// The JVM part is ordered as heap sizes, user options, version profile, loader profile.
// `in.placeholders` must not be null and must contain "classpath", which the fallback for old
// profiles reads.
GameCommandLine build_command_line(const CommandLineInputs& in) {
  const PlaceholderTable& table = *in.placeholders;
  std::vector<std::string> args = {"-Xms" + std::to_string(kMinMemoryMb) + "M",
                                   "-Xmx" + std::to_string(in.memory_mb) + "M"};
  for (std::string& option : user_jvm_options(in.jvm_args)) args.push_back(std::move(option));

  using install::LaunchArguments;
  using install::ProfileArguments;
  // Static, so the reference that arguments_of returns for an absent list stays valid after the
  // call.
  static const LaunchArguments none;
  // The member pointer selects the jvm or the game list, so one lookup covers both, and a missing
  // profile or one without arguments yields the empty list.
  auto arguments_of = [](const VersionProfile* profile,
                         LaunchArguments ProfileArguments::*list) -> const LaunchArguments& {
    return profile && profile->arguments ? *profile->arguments.*list : none;
  };
  auto append = [](std::vector<std::string>& to, std::vector<std::string> more) {
    to.insert(to.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
  };

  std::vector<std::string> jvm =
      expand_launch_arguments(arguments_of(in.version_profile, &ProfileArguments::jvm), table);
  // Tested on the expanded list, before the loader's options are added: those alone must not
  // suppress the class path given here.
  if (jvm.empty()) {
    // Old profiles name neither the native libraries nor the class path.
    jvm = {"-Djava.library.path=" + path_text(in.natives), "-cp", *find_placeholder(table, "classpath")};
  }
  append(args, std::move(jvm));
  if (in.loader_profile)
    append(args, expand_launch_arguments(arguments_of(in.loader_profile, &ProfileArguments::jvm), table));

  std::vector<std::string> game =
      expand_launch_arguments(arguments_of(in.version_profile, &ProfileArguments::game), table);
  // The single-string form is used only when the argument list gave nothing.
  if (game.empty())
    if (const auto& legacy = in.version_profile->minecraft_arguments)
      game = split_legacy_arguments(*legacy, table);
  // A loader profile with the single-string form replaces all the game arguments gathered so far,
  // while one with a list only adds to them. Doing both would repeat the version's arguments.
  if (in.loader_profile) {
    if (const auto& legacy = in.loader_profile->minecraft_arguments)
      game = split_legacy_arguments(*legacy, table);
    else
      append(game, expand_launch_arguments(arguments_of(in.loader_profile, &ProfileArguments::game), table));
  }

  return {std::move(args), in.main_class, std::move(game)};
}

// Callable only on an expiring object, because it moves the members out and leaves them spent. The
// main class must stand between the two lists: Java passes everything after it to the program.
std::vector<std::string> GameCommandLine::joined() && {
  std::vector<std::string> args = std::move(jvm);
  args.push_back(std::move(main_class));
  args.insert(args.end(), std::make_move_iterator(game.begin()), std::make_move_iterator(game.end()));
  return args;
}

std::vector<std::string> build_game_arguments(const CommandLineInputs& in) {
  return build_command_line(in).joined();
}

// Returns copies of the class path entries followed by the five folders, in the form
// check_path_lists takes.
std::vector<std::filesystem::path> named_paths(const PlaceholderInputs& in) {
  std::vector<std::filesystem::path> paths = in.profile.classpath_entries;
  for (const auto* folder :
       {&in.files.natives, &in.files.libraries, &in.files.assets, &in.profile.game_assets, &in.game_dir})
    paths.push_back(*folder);
  return paths;
}

namespace {

// The JVM options whose value, the next argument, Java splits into paths.
constexpr std::array<std::string_view, 6> kPathListOptions = {
    "-cp", "-classpath", "--class-path", "-p", "--module-path", "--upgrade-module-path"};
// The same options and properties written as one argument: the value follows the prefix.
// legacyClassPath is Forge's bootstrap's, which splits it as Java splits the class path.
constexpr std::array<std::string_view, 7> kPathListPrefixes = {
    "--class-path=",        "--module-path=",     "--upgrade-module-path=", "-Djava.class.path=",
    "-Djava.library.path=", "-DlegacyClassPath=", "-Xbootclasspath/a:"};

}  // namespace

// Fails on the first path that both contains the separator and occurs in the value of a path
// option. With ':' as separator, Java would read /games/a:b as /games/a and b. Such a path is
// accepted as long as no path option names it.
Result<void> check_path_lists(const std::vector<std::string>& jvm,
                              const std::vector<std::filesystem::path>& paths) {
  const char separator = install::kClasspathSeparator;
  auto check = [&](std::string_view option, std::string_view value) -> Result<void> {
    for (const std::filesystem::path& path : paths)
      if (path.native().find(separator) != std::string::npos &&
          value.find(path.native()) != std::string::npos)
        return fail("No se puede iniciar el juego: la ruta «" + utf8_lossy(path.native()) + "» contiene «" +
                    std::string(1, separator) + "», que Java toma como separador entre las rutas de «" +
                    std::string(option) + "», y no encontraría lo que nombra.");
    return {};
  };
  for (std::size_t i = 0; i < jvm.size(); ++i) {
    const std::string& arg = jvm[i];
    // These must match the whole argument, so -p does not catch longer options that merely start
    // with it.
    if (std::find(kPathListOptions.begin(), kPathListOptions.end(), arg) != kPathListOptions.end()) {
      // Moves past the value as well, so that it is not examined as an option in its turn. An
      // option that ends the list has no value to check.
      if (i + 1 < jvm.size()) QUARN_CHECK(check(arg, jvm[++i]));
      continue;
    }
    // None of the prefixes is the start of another, so at most one matches and the loop can stop
    // there. -Xbootclasspath/a:/x is split into the option -Xbootclasspath/a and the value /x.
    for (std::string_view prefix : kPathListPrefixes)
      if (arg.starts_with(prefix)) {
        // The option as the user knows it: without the '=' or ':' that leads to the value.
        QUARN_CHECK(check(prefix.substr(0, prefix.size() - 1), std::string_view(arg).substr(prefix.size())));
        break;
      }
  }
  return {};
}

std::vector<std::string> game_environment(const char* const* environ_block) {
  std::vector<std::string> out;
  // The block ends with a null pointer; a null block gives an empty environment.
  for (const char* const* e = environ_block; e && *e; ++e) {
    const std::string_view entry(*e);
    // Variables with this prefix are held back from the game; the rest are copied unchanged and in
    // order.
    if (entry.starts_with("QUARN_")) continue;
    out.emplace_back(entry);
  }
  return out;
}

// For example, memory 2048 and Java 17 end the line with "con Java 17 y 2048 MB RAM...".
std::string first_log_line(std::string_view name, std::string_view version, std::string_view loader,
                           std::uint32_t java_major, std::uint32_t memory_mb) {
  return "Iniciando " + std::string(name) + " (" + std::string(version) + " · " + std::string(loader) +
         ") con Java " + std::to_string(java_major) + " y " + std::to_string(memory_mb) + " MB RAM...";
}

}  // namespace quarn::launch
