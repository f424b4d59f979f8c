// The two Java commands as the front end calls them, through the real dispatcher in quarn-invoke:
// the machine's own OpenJDK is detected with its real major version, and a real runtime (made
// from that JDK by jlink, packed like a Temurin package) installs from the mirror and runs.
#include <gtest/gtest.h>

#include <sys/file.h>

#include "integration/java/temurin_mirror.h"
#include "platform/process.h"
#include "support/invoke_tool.h"

namespace acceptance_test {

using namespace quarn;
using Json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Gives the tool's output lines in the order they were printed, each parsed as JSON. Callers
// depend on that order: the answer is the last line and the final event the one before it. A line
// that is not JSON makes the parse throw, which fails the test.
std::vector<Json> invoke(const std::vector<std::string>& args, int* exit_code = nullptr) {
  test::ToolRun run = test::run_quarn_invoke(args);
  if (exit_code) *exit_code = run.exit_code;
  std::vector<Json> lines;
  for (const auto& line : run.lines) lines.push_back(Json::parse(line));
  return lines;
}

// The Java version the JVM itself reports (its java.specification.version property), read here without the
// product's code.
std::optional<int> real_major(const fs::path& java) {
  // The JVM writes both the settings and the version text to standard error, so the search below
  // reads err.
  auto run = platform::run_process(java.string(), {"-XshowSettings:properties", "-version"});
  if (!run) return std::nullopt;
  const std::string key = "java.specification.version = ";
  const auto at = run->err.find(key);
  if (at == std::string::npos) return std::nullopt;
  // Takes the text from the end of the key to the end of its line. With the key at 100 (29
  // characters long) and the line break at 131, the length is 131 - 100 - 29 = 2, as in "17".
  std::string value = run->err.substr(at + key.size(), run->err.find('\n', at) - at - key.size());
  // Java 8 calls itself "1.8", so the prefix goes and 8 is left; "17" passes unchanged.
  if (value.starts_with("1.")) value = value.substr(2);
  return std::stoi(value);
}

// A small real runtime of the machine's JDK (java.base only), packed as a Temurin tar.gz with
// one top folder. Made once and kept in the build folder: jlink takes several seconds.
std::optional<std::string> real_runtime_package(const fs::path& jdk_bin, const std::string& top) {
  const fs::path cache = fs::path(QUARN_BINARY_DIR) / "test-cache";
  fs::create_directories(cache);
  // The name carries the top folder because that folder is inside the archive: another release
  // name needs another package.
  const fs::path package = cache / ("jlink-java-base-" + top + ".tar.gz");
  // Test processes may run side by side. The lock is taken before the check for the package, so a
  // second process waits and then finds it made. O_CLOEXEC keeps jlink and tar from inheriting the
  // descriptor, which would hold the lock past the close below.
  const int lock = ::open((cache / "jlink.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (lock >= 0) ::flock(lock, LOCK_EX);
  if (!fs::exists(package)) {
    test::TempDir work;
    auto linked = platform::run_process((jdk_bin / "jlink").string(),
                                        {"--add-modules", "java.base", "--strip-debug", "--no-header-files",
                                         "--no-man-pages", "--output", (work / top).string()});
    // When jlink failed, its own result is passed on, so one check below covers both tools. With
    // -C the archive's entries start at the top folder, not at the temporary path.
    auto packed = linked && linked->exit_code == 0
                      ? platform::run_process(
                            "tar", {"czf", (work / "pkg.tar.gz").string(), "-C", work.path().string(), top})
                      : linked;
    // The package gets its final name once both tools have succeeded, so a failed or interrupted
    // run does not leave half an archive to be reused.
    if (packed && packed->exit_code == 0) fs::rename(work / "pkg.tar.gz", package);
  }
  if (lock >= 0) ::close(lock);
  if (!fs::exists(package)) return std::nullopt;
  return test::read_bytes(package);
}

}  // namespace

TEST(JavaAcceptance, DetectListsTheMachinesOpenJdk) {
  const auto on_path = platform::find_in_path("java");
  if (!on_path) GTEST_SKIP() << "no java on PATH";
  // The java on PATH is often a symbolic link. Both sides of the comparison below are resolved to
  // the real file, or the same JVM could look like two.
  const fs::path java = fs::canonical(*on_path);
  const auto major = real_major(java);
  ASSERT_TRUE(major);
  test::TempDir data;

  // Starts at a value that is not success, so the check below passes only if the run really set
  // it.
  int code = -1;
  auto lines = invoke({"--data-dir", data.path().string(), "detect_java_installations", "{}"}, &code);
  ASSERT_EQ(code, 0);
  const Json answer = lines.back();
  EXPECT_EQ(answer["hasAnyJava"], true);
  bool listed = false;
  // The machine may have other JVMs too, so just the entry for this file is checked in detail.
  for (const auto& installation : answer["installations"])
    if (fs::canonical(installation["path"].get<std::string>()) == java) {
      listed = true;
      EXPECT_EQ(installation["majorVersion"], *major);
      EXPECT_EQ(installation["managed"], false);
      EXPECT_EQ(installation["label"], "Java " + std::to_string(*major) + " (Sistema)");
    }
  EXPECT_TRUE(listed) << answer.dump(2);
}

TEST(JavaAcceptance, ManagedInstallFromTheMirrorRuns) {
  const auto on_path = platform::find_in_path("java");
  if (!on_path) GTEST_SKIP() << "no java on PATH";
  const fs::path java = fs::canonical(*on_path);
  const auto major = real_major(java);
  ASSERT_TRUE(major);
  if (*major != 8 && *major != 17 && *major != 21)
    GTEST_SKIP() << "the machine's Java " << *major << " is no managed version";
  auto asset = test::real_latest_asset(*major);
  if (!asset) GTEST_SKIP() << "real Adoptium fixtures (../shared/fixtures/real) are not here";
  const std::string top = asset->at("release_name").get<std::string>() + "-jre";
  // jlink is looked for beside the resolved java, so the runtime is made from the same JDK whose
  // major version was read.
  auto package = real_runtime_package(java.parent_path(), top);
  ASSERT_TRUE(package) << "jlink could not make a runtime";

  test::TempDir data;
  test::HttpsFixtureServer server;
  // This comes before the API answer is made: it writes the package's digest and size into the
  // asset, and the dump on the next line must carry them.
  test::serve_package(server, *asset, *package);
  test::serve_adoptium(server, *major, Json::array({*asset}).dump());
  std::vector<std::string> args = {"--data-dir", data.path().string(), "--ca-file",
                                   server.ca_file().string()};
  // The API and the package link are on different hosts, and each needs its own mapping to the
  // loopback server.
  for (const char* host : {"api.adoptium.net", "github.com"}) {
    args.push_back("--connect-to");
    args.push_back(server.connect_to(host));
  }
  args.push_back("install_managed_java");
  args.push_back(Json{{"majorVersion", *major}}.dump());
  int code = -1;
  auto lines = invoke(args, &code);
  ASSERT_EQ(code, 0) << lines.back();

  const fs::path exe = data / "runtimes" / ("java-" + std::to_string(*major)) / top / "bin/java";
  const Json installed = lines[lines.size() - 2];
  EXPECT_EQ(installed["event"], "java-install-progress");
  EXPECT_EQ(installed["payload"]["status"], "installed");
  EXPECT_EQ(installed["payload"]["javaPath"], exe.string());
  EXPECT_EQ(lines.back()["path"], exe.string());
  EXPECT_EQ(lines.back()["majorVersion"], *major);

  // Running the installed file shows what the events cannot: that it is executable and that its
  // libraries came through packing and extraction.
  auto run = platform::run_process(exe.string(), {"-version"});
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_EQ(run->exit_code, 0) << run->err;
  EXPECT_NE(run->err.find("version \"" + std::to_string(*major)), std::string::npos) << run->err;
}

}  // namespace acceptance_test
