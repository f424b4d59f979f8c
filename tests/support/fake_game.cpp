/*
 * Builds a small Java program into a client jar and lays it out as an installed version.
 * install_fake_game() joins the two halves, the profile from fake_game_profile() and the jar from
 * fake_game_jar(). Missing tools or a failed build give an empty optional rather than an error.
 */
#include "support/fake_game.h"

#include <fstream>
#include <mutex>

#include "platform/process.h"
#include "support/temp_dir.h"

namespace quarn::test {

namespace fs = std::filesystem;

std::optional<fs::path> real_java() {
  auto java = platform::find_in_path("java");
  if (!java) return std::nullopt;
  std::error_code ec;
  fs::path resolved = fs::canonical(*java, ec);
  // If the links cannot be resolved, the path found in PATH is still answered.
  return ec ? *java : resolved;
}

std::optional<fs::path> fake_game_jar() {
  static std::once_flag once;
  static std::optional<fs::path> jar;
  // Concurrent callers wait for the one build. A failed build counts as done too: `jar` stays
  // empty and later calls do not retry.
  std::call_once(once, [] {
    auto javac = platform::find_in_path("javac");
    auto jar_tool = platform::find_in_path("jar");
    if (!javac || !jar_tool) return;
    static TempDir dir;  // kept for the whole test program, removed when it ends
    const fs::path source = fs::path(QUARN_SOURCE_DIR) / "tests/fixtures/fake_game/FakeGame.java";
    const fs::path classes = dir / "classes";
    fs::create_directories(classes);
    auto compiled = platform::run_process(javac->string(), {"-d", classes.string(), source.string()});
    if (!compiled || compiled->exit_code != 0) return;
    const fs::path out = dir / "client.jar";
    // "-C classes ." packs the folder's contents from its root, so the class is found under the
    // plain name "FakeGame".
    auto packed =
        platform::run_process(jar_tool->string(), {"cf", out.string(), "-C", classes.string(), "."});
    if (!packed || packed->exit_code != 0) return;
    jar = out;
  });
  return jar;
}

nlohmann::json fake_game_profile(const std::string& id, int java_major) {
  // The ${...} texts stay literal here, for the launcher to fill in. Objects need doubled braces,
  // while a list of plain strings becomes an array.
  return {{"id", id},
          {"type", "release"},
          {"mainClass", "FakeGame"},
          {"javaVersion", {{"majorVersion", java_major}}},
          {"assetIndex", {{"id", "fake"}}},
          {"libraries", nlohmann::json::array()},
          {"arguments",
           {{"jvm", {"-cp", "${classpath}"}},
            {"game",
             {"--username", "${auth_player_name}", "--uuid", "${auth_uuid}", "--accessToken",
              "${auth_access_token}", "--gameDir", "${game_directory}", "--version", "${version_name}"}}}}};
}

// Id "1.20" gives versions/1.20/1.20.json and 1.20.jar. Without a built jar only the profile is
// written.
void install_fake_game(const fs::path& data_dir, const std::string& id) {
  const fs::path dir = data_dir / "minecraft_core" / "versions" / id;
  fs::create_directories(dir);
  std::ofstream(dir / (id + ".json")) << fake_game_profile(id).dump();
  if (auto jar = fake_game_jar())
    fs::copy_file(*jar, dir / (id + ".jar"), fs::copy_options::overwrite_existing);
}

}  // namespace quarn::test
