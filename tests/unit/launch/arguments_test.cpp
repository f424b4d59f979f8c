/*
 * Follows a game launch from its inputs to the finished command line. Player, version and paths
 * fill a placeholder table; the table is substituted into the arguments of a version profile, in
 * either the rule-based or the single-string form; and the results are joined with the memory and
 * user options in a fixed order. A last check refuses path lists that Java would split in the
 * wrong place. The tests compare whole argument lists, so order and word boundaries count as much
 * as content. The rule cases expect a Linux host.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "launch/command_line.h"
#include "support/profiles.h"
#include "support/temp_dir.h"

namespace arguments_test {

using namespace quarn;
using namespace quarn::launch;
using Json = nlohmann::json;
using Args = std::vector<std::string>;

namespace {

// The token decides the account kind: "0" gives a `legacy` player, anything else an `msa` one. All
// other inputs are fixed, so two tables differ just by the session.
PlaceholderTable table_for(const std::string& token) {
  PlaceholderInputs in;
  in.player = {"Steve", "0123456789abcdef0123456789abcdef", token, token == "0" ? "legacy" : "msa"};
  in.version = "1.20.1";
  // The space in this path lets later tests show that a substituted value stays one argument.
  in.game_dir = "/data/instances/Mi mundo";
  in.files = {"/core/v.json", "/core/v.jar", "/core/versions/1.20.1/natives", "/core/libraries",
              "/core/assets"};
  in.profile = {"/l/a.jar:/core/v.jar", "net.minecraft.client.main.Main", "5", "/core/assets/virtual/5",
                "release"};
  in.launcher_version = "0.2.0";
  return fill_placeholders(in);
}

}  // namespace

TEST(Placeholders, TheTableHoldsEveryKeyOnceWithTheSessionByAccountKind) {
  const PlaceholderTable offline = table_for("0");
  EXPECT_EQ(offline.size(), 20u);
  EXPECT_EQ(*find_placeholder(offline, "auth_session"), "0");
  EXPECT_EQ(*find_placeholder(offline, "auth_access_token"), "0");
  EXPECT_EQ(*find_placeholder(offline, "user_properties"), "{}");
  EXPECT_EQ(*find_placeholder(offline, "classpath_separator"), ":");
  EXPECT_EQ(*find_placeholder(offline, "launcher_name"), "QuarnLauncher");
  EXPECT_EQ(*find_placeholder(offline, "clientid"), "");
  // An unknown key gives a null pointer, which differs from a known key whose value is empty, as
  // on the line above.
  EXPECT_EQ(find_placeholder(offline, "resolution_width"), nullptr);

  const PlaceholderTable online = table_for("eyJtoken");
  // With a real token the session is "token:", the token, a colon and the player's id; offline it
  // is the bare "0".
  EXPECT_EQ(*find_placeholder(online, "auth_session"), "token:eyJtoken:0123456789abcdef0123456789abcdef");
  EXPECT_EQ(*find_placeholder(online, "user_type"), "msa");

  PlaceholderTable t = offline;
  // Inserting a key that exists replaces its value, so the size stays 20.
  insert_placeholder(t, "auth_player_name", "Alex");
  EXPECT_EQ(t.size(), 20u);
  EXPECT_EQ(*find_placeholder(t, "auth_player_name"), "Alex");
}

TEST(Placeholders, SubstitutionReplacesEveryKnownOccurrenceAndKeepsUnknownOnes) {
  const PlaceholderTable t = table_for("0");
  // An opening belongs to the next closing brace just when no other opening lies between. In
  // "${unknown${version_name}}" the inner placeholder is replaced and the outer text, its last
  // brace included, stays as written.
  struct Case {
    std::string in, out;
  } cases[] = {
      {"-Djava.library.path=${natives_directory}", "-Djava.library.path=/core/versions/1.20.1/natives"},
      {"${auth_player_name}/${auth_player_name}", "Steve/Steve"},
      {"--width ${resolution_width}", "--width ${resolution_width}"},
      {"${unknown${version_name}}", "${unknown1.20.1}"},
      {"${version_name", "${version_name"},
      {"$${version_name}}", "$1.20.1}"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(substitute_placeholders(c.in, t), c.out) << c.in;

  // A profile may hold megabytes of openings with one closing brace far behind them: every
  // opening stays as written and only the last one, whose key is whole, is replaced.
  std::string openings, partial_keys;
  // 1 MiB of openings, and below about as much again (81,920 times 14 characters). Work that
  // rescanned the rest of the text from every opening would grow with the square of this length.
  for (int i = 0; i < 512 * 1024; ++i) openings += "${";
  for (int i = 0; i < 80 * 1024; ++i) partial_keys += "${version_name";
  // The first closing brace ends the last bare opening, whose key is empty and unknown, so both
  // stay; the placeholder after it is still replaced.
  EXPECT_EQ(substitute_placeholders(openings + "}${version_name}", t), openings + "}1.20.1");
  // "${version_name" is 14 characters, so the last copy is cut off and its value put there; the
  // copies before it have no brace of their own.
  EXPECT_EQ(substitute_placeholders(partial_keys + "}", t),
            partial_keys.substr(0, partial_keys.size() - 14) + "1.20.1");

  // A value holding a placeholder is not expanded again.
  PlaceholderTable nested;
  insert_placeholder(nested, "auth_player_name", "${version_name}");
  insert_placeholder(nested, "version_name", "1.0");
  EXPECT_EQ(substitute_placeholders("${auth_player_name}", nested), "${version_name}");
}

TEST(Placeholders, ArgumentArraysFollowRulesAndNeverSplitOrJoin) {
  const PlaceholderTable t = table_for("0");
  // Strings pass, and objects pass when their rules allow them or when they have no "rules"
  // member; an empty rules list drops the value. The two feature rules and the osx rule do not
  // match. Non-string entries are skipped, even inside a value list, where 5 vanishes between its
  // neighbours.
  const Json arguments = Json::parse(R"([
    "--username", "${auth_player_name}",
    {"rules": [{"action": "allow", "features": {"is_demo_user": true}}], "value": "--demo"},
    {"rules": [{"action": "allow", "features": {"has_custom_resolution": true}}],
     "value": ["--width", "${resolution_width}"]},
    {"rules": [{"action": "allow", "os": {"name": "osx"}}], "value": ["-XstartOnFirstThread"]},
    {"rules": [{"action": "allow", "os": {"name": "linux"}}], "value": ["-Dos=${version_name}", 5, "-Dx"]},
    {"rules": [{"action": "disallow", "os": {"name": "linux"}}], "value": "-Dnot"},
    {"value": "--gameDir ${game_directory}"},
    {"rules": [], "value": "never"},
    {"value": 7},
    12, null, ["nested"]
  ])");
  // The "--gameDir" entry stays one argument in spite of its two spaces, because array entries are
  // not split before or after substitution.
  EXPECT_EQ(expand_launch_arguments(test::arguments_of(arguments), t),
            (Args{"--username", "Steve", "-Dos=1.20.1", "-Dx", "--gameDir /data/instances/Mi mundo"}));
  const Json empty = Json::array(), object = Json::object();
  EXPECT_TRUE(expand_launch_arguments(test::arguments_of(empty), t).empty());
  EXPECT_TRUE(expand_launch_arguments(test::arguments_of(object), t).empty());
  EXPECT_TRUE(expand_launch_arguments(install::LaunchArguments{}, t).empty());
}

TEST(Placeholders, LegacyStringsSplitAtAnyWhiteSpaceBeforeSubstitution) {
  const PlaceholderTable t = table_for("0");
  // The no-break space U+00A0 and the ideographic space U+3000 separate words like blanks and
  // tabs. Splitting comes before substitution, which keeps "Mi mundo" whole.
  EXPECT_EQ(split_legacy_arguments(
                "  --username ${auth_player_name}\t\t--gameDir\u00a0${game_directory}\u3000x ", t),
            (Args{"--username", "Steve", "--gameDir", "/data/instances/Mi mundo", "x"}));
  EXPECT_TRUE(split_legacy_arguments(" \n ", t).empty());
}

TEST(CommandLine, MemoryIsClampedAndTheUsersMemoryOptionsAreDropped) {
  // Results stay between 1024 and 65536. The first argument wins when present, so 4096 stands
  // against 2048 below; without it the second is used, and 100000 is cut to 65536.
  EXPECT_EQ(launch_memory_mb(512, 8192), 1024u);
  EXPECT_EQ(launch_memory_mb(std::nullopt, 100000), 65536u);
  EXPECT_EQ(launch_memory_mb(std::nullopt, 0), 1024u);
  EXPECT_EQ(launch_memory_mb(4096, 2048), 4096u);
  // The match is case-sensitive, so -xmx1G stays, while a bare -Xmx goes. Placeholders in the
  // user's options are left unexpanded, so the access token does not get in through them.
  EXPECT_EQ(user_jvm_options(" -Xmx8G  -XX:+UseG1GC -Xms2G -xmx1G -Xmx ${auth_access_token}"),
            (Args{"-XX:+UseG1GC", "-xmx1G", "${auth_access_token}"}));
  EXPECT_TRUE(user_jvm_options(std::nullopt).empty());
  EXPECT_EQ(undashed_id("0123e4567-e89b-12d3-a456-426614174000"), "0123e4567e89b12d3a456426614174000");
}

TEST(CommandLine, ListsComeInTheirOrderWithTheLegacyFallbacks) {
  const PlaceholderTable t = table_for("0");
  const VersionProfile legacy =
      test::profile_of({{"minecraftArguments", "--username ${auth_player_name} --version ${version_name}"}});
  CommandLineInputs in{4096, std::nullopt, &legacy, nullptr, "/core/versions/1.20.1/natives", "M", &t};
  // This profile has no JVM arguments of its own, so the natives path and the classpath are
  // supplied for it. Without them Java would find neither the native libraries nor the main class.
  EXPECT_EQ(build_game_arguments(in),
            (Args{"-Xms1024M", "-Xmx4096M", "-Djava.library.path=/core/versions/1.20.1/natives", "-cp",
                  "/l/a.jar:/core/v.jar", "M", "--username", "Steve", "--version", "1.20.1"}));

  const VersionProfile modern = test::profile_of(
      {{"arguments", {{"jvm", {"-cp", "${classpath}"}}, {"game", {"--version", "${version_name}"}}}},
       {"minecraftArguments", "--ignored"}});
  const VersionProfile loader =
      test::profile_of({{"arguments", {{"jvm", {"-DFabricMcEmu=x"}}, {"game", {"--loader"}}}}});
  in = {1024, "-XX:+UseG1GC -Xmx2G", &modern, &loader, "/n", "K", &t};
  // Memory comes first, then the user's options without their -Xmx2G, the official JVM arguments,
  // the loader's, the main class, and the game arguments in the same official-then-loader order.
  // The old argument string is ignored once "arguments" exists.
  EXPECT_EQ(build_game_arguments(in),
            (Args{"-Xms1024M", "-Xmx1024M", "-XX:+UseG1GC", "-cp", "/l/a.jar:/core/v.jar", "-DFabricMcEmu=x",
                  "K", "--version", "1.20.1", "--loader"}));

  // A loader's argument string replaces the official game arguments.
  const VersionProfile old_loader =
      test::profile_of({{"minecraftArguments", "--tweakClass x"}, {"arguments", {{"game", {"--no"}}}}});
  in.loader_profile = &old_loader;
  const Args args = build_game_arguments(in);
  // With K directly before --tweakClass, the official --version is gone, and the loader's own
  // "--no" list is passed over too.
  EXPECT_EQ(Args(args.end() - 3, args.end()), (Args{"K", "--tweakClass", "x"}));
}

TEST(CommandLine, TheGameGetsNoneOfTheLaunchersOwnSettings) {
  // The array ends in a null pointer, as a process environment does. The prefix has to stand at
  // the very start of the name, so XQUARN_ is kept.
  const char* env[] = {"PATH=/usr/bin", "QUARN_CURSEFORGE_API_KEY=secret",
                       "HOME=/root",    "QUARN_MSA_CLIENT_ID=x",
                       "XQUARN_=kept",  nullptr};
  EXPECT_EQ(game_environment(env), (Args{"PATH=/usr/bin", "HOME=/root", "XQUARN_=kept"}));
  EXPECT_EQ(first_log_line("Mi mundo", "1.20.1", "Fabric", 17, 4096),
            "Iniciando Mi mundo (1.20.1 · Fabric) con Java 17 y 4096 MB RAM...");
}

namespace {

// The path is the single offending entry, not the whole list, and the option is given without its
// "=" or trailing ":".
std::string split_refusal(const std::string& path, const std::string& option) {
  return "No se puede iniciar el juego: la ruta «" + path +
         "» contiene «:», que Java toma como separador entre las rutas de «" + option +
         "», y no encontraría lo que nombra.";
}

}  // namespace

// Java splits a path list at ':': a path the launch names that holds ':' is refused inside any such
// list, the list's option named; handed on alone, or in a list of the user's own, it passes.
TEST(CommandLine, APathHoldingTheSeparatorIsRefusedInsideEveryListJavaSplits) {
  const std::string library = "/d/libraries/a:b/c.jar";
  const std::string natives = "/d:n/versions/1.20.1/natives";
  // The check looks for these paths inside the lists. A ':' between paths not named here, as in
  // /mine:/theirs, is taken for a plain separator and passes.
  const std::vector<std::filesystem::path> named = {"/d/libraries/x.jar", library, natives};
  const struct {
    Args jvm;
    std::string error;  // "" when it passes
  } cases[] = {
      {{"-Xmx2G", "-cp", "/d/libraries/x.jar:" + library}, split_refusal(library, "-cp")},
      {{"-classpath", library}, split_refusal(library, "-classpath")},
      {{"--class-path", library}, split_refusal(library, "--class-path")},
      {{"--class-path=" + library}, split_refusal(library, "--class-path")},
      {{"-p", library}, split_refusal(library, "-p")},
      {{"--module-path", library}, split_refusal(library, "--module-path")},
      {{"--module-path=" + library}, split_refusal(library, "--module-path")},
      {{"--upgrade-module-path", library}, split_refusal(library, "--upgrade-module-path")},
      {{"-Djava.class.path=" + library}, split_refusal(library, "-Djava.class.path")},
      {{"-Djava.library.path=" + natives}, split_refusal(natives, "-Djava.library.path")},
      {{"-DlegacyClassPath=/d/libraries/x.jar:" + library}, split_refusal(library, "-DlegacyClassPath")},
      {{"-Xbootclasspath/a:" + library}, split_refusal(library, "-Xbootclasspath/a")},
      // Lists whose own separators are the only ':' in them.
      {{"-cp", "/d/libraries/x.jar:/elsewhere/y.jar", "-Djava.library.path=/mine:/theirs"}, ""},
      // One path per value: nothing splits them.
      {{"-Djna.tmpdir=" + natives, "-Dorg.lwjgl.system.SharedLibraryExtractPath=" + natives,
        "-javaagent:" + library},
       ""},
      // An option with no value after it, which Java itself refuses.
      {{"-cp"}, ""},
  };
  for (const auto& c : cases) {
    // back() needs at least one argument, which each case above has.
    SCOPED_TRACE(c.jvm.back());
    const Result<void> checked = check_path_lists(c.jvm, named);
    if (c.error.empty()) {
      EXPECT_TRUE(checked.ok()) << checked.error();
    } else {
      ASSERT_FALSE(checked.ok());
      EXPECT_EQ(checked.error(), c.error);
    }
  }
}

// The module path of the real Forge and NeoForge profiles, joined with ${classpath_separator} from
// the libraries folder: refused where that folder's path holds ':', and the launch's own natives'
// path of an old profile likewise.
TEST(CommandLine, TheLoadersModulePathAndTheNativesPathAreCheckedAsTheLaunchBuildsThem) {
  const std::filesystem::path fixtures = test::real_fixtures_dir();
  // The profiles are read from disk beside the checkout, so without that folder the test is
  // skipped and not failed.
  if (fixtures.empty()) GTEST_SKIP() << "shared/fixtures/real is absent beside the checkout";
  for (const std::string data : {"/home/ana/da:ta", "/home/ana/datos"}) {
    SCOPED_TRACE(data);
    // Derived from the folder name, so one loop body covers both the refused and the accepted
    // launch.
    const bool split = data.find(':') != std::string::npos;
    PlaceholderInputs in;
    in.player = {"Steve", "0123456789abcdef0123456789abcdef", "0", "legacy"};
    in.version = "1.20.1";
    in.game_dir = data + "/instances/i";
    in.files = {data + "/core/v.json", data + "/core/v.jar", data + "/core/versions/1.20.1/natives",
                data + "/core/libraries", data + "/core/assets"};
    in.profile.classpath_entries = {in.files.client_jar};
    in.profile.classpath = in.files.client_jar.native();
    in.profile.main_class = "M";
    const PlaceholderTable t = fill_placeholders(in);
    for (const char* loader : {"forge/1.20.1-47.4.10.version.json", "neoforge/21.1.228.version.json"}) {
      std::ifstream file(fixtures / loader, std::ios::binary);
      const VersionProfile profile = test::profile_of(Json::parse(file));
      const Args jvm = expand_launch_arguments(profile.arguments->jvm, t);
      // The error expected below names the libraries folder, not a single jar: the module path
      // holds many entries under it, and the folder is the path the launch itself names.
      const Result<void> checked = check_path_lists(jvm, named_paths(in));
      if (split)
        EXPECT_EQ(checked.error(), split_refusal(data + "/core/libraries", "-p")) << loader;
      else
        EXPECT_TRUE(checked.ok()) << loader;
    }
    const VersionProfile legacy =
        test::profile_of({{"minecraftArguments", "--username ${auth_player_name}"}});
    // The string-only profile has no JVM arguments, so the builder adds the natives path itself.
    // The client jar in -cp holds ':' as well, but the natives option stands before it and is the
    // one reported.
    const GameCommandLine line =
        build_command_line({1024, std::nullopt, &legacy, nullptr, in.files.natives, "M", &t});
    const Result<void> checked = check_path_lists(line.jvm, named_paths(in));
    if (split)
      EXPECT_EQ(checked.error(), split_refusal(in.files.natives.native(), "-Djava.library.path"));
    else
      EXPECT_TRUE(checked.ok());
  }
}

}  // namespace arguments_test
