// Detection over stand-in runtimes in temporary folders: where the scan looks, the order of its
// answer, runtimes reached twice, and the release file read before any process is started.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "base/utf8.h"
#include "java/detect.h"
#include "java/probe.h"
#include "json/json.h"
#include "platform/process.h"
#include "support/fake_java.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace detect_test {

using namespace quarn;
namespace fs = std::filesystem;

namespace {

class ScopedCwd {
 public:
  explicit ScopedCwd(const fs::path& dir) : old_(fs::current_path()) { fs::current_path(dir); }
  ~ScopedCwd() { fs::current_path(old_); }

 private:
  fs::path old_;
};

std::vector<std::pair<std::string, std::uint32_t>> listed(const java::JavaStatus& status) {
  std::vector<std::pair<std::string, std::uint32_t>> out;
  for (const auto& i : status.installations) out.emplace_back(i.path, i.major_version);
  return out;
}

}  // namespace

TEST(JavaDetection, OrderIsMajorThenManagedThenDiscovery) {
  test::TempDir dir;
  java::JavaSearch search;
  search.runtimes = dir / "runtimes";
  // Managed 8 (old-style release text) and 17; the 17 sits two folders down in its package.
  const auto managed8 = test::write_fake_java(dir / "runtimes/java-8", "1.8", "\"1.8.0_402\"");
  const auto managed17 = test::write_fake_java(dir / "runtimes/java-17/jdk-17.0.9+9-jre", "17", "\"17.0.9\"");
  // System runtimes in two folders, listed by name within a folder; none has a release file.
  const auto sys17 = test::write_fake_java(dir / "jvm/b-17", "17");
  const auto sys21 = test::write_fake_java(dir / "jvm/a-21", "21");
  const auto sys8 = test::write_fake_java(dir / "opt/zulu8", "1.8");
  test::write_fake_java(dir / "opt/not-a-runtime/lib", "11");  // no bin/java at its top
  search.java_home = (dir / "home-jdk").string();
  const auto home22 = test::write_fake_java(dir / "home-jdk", "22", "'22.0.1'");
  search.system_folders = {dir / "jvm", dir / "opt", dir / "missing"};

  const java::JavaStatus status = java::scan_java(search);
  const std::vector<std::pair<std::string, std::uint32_t>> expected = {
      {home22.string(), 22}, {sys21.string(), 21},   {managed17.string(), 17},
      {sys17.string(), 17},  {managed8.string(), 8}, {sys8.string(), 8}};
  EXPECT_EQ(listed(status), expected);
  EXPECT_EQ(json::to_json(status.installations[2]),
            R"({"path":")" + managed17.string() +
                R"x(","majorVersion":17,"managed":true,"label":"Java 17 (Quarn Temurin)"})x");
  EXPECT_EQ(status.installations[3].label, "Java 17 (Sistema)");
  EXPECT_TRUE(json::to_json(status).starts_with(
      R"({"hasAnyJava":true,"hasJava17":true,"hasJava21":true,"recommendedMissingMajor":null,"installations":[{)"));

  // Release files answer without a process; the others were run once each.
  EXPECT_EQ(test::fake_java_calls(managed8), 0);
  EXPECT_EQ(test::fake_java_calls(managed17), 0);
  EXPECT_EQ(test::fake_java_calls(home22), 0);
  EXPECT_EQ(test::fake_java_calls(sys21), 1);
}

TEST(JavaDetection, RuntimeReachedTwiceIsListedOnceUnderItsFirstPath) {
  test::TempDir dir;
  const auto real = test::write_fake_java(dir / "jvm/temurin-17", "17");
  fs::create_directory_symlink(dir / "jvm/temurin-17", dir / "jvm/default-java");
  java::JavaSearch search;
  search.runtimes = dir / "runtimes";
  search.java_home = (dir / "jvm/temurin-17").string();
  search.system_folders = {dir / "jvm"};

  EXPECT_EQ(java::gather_java_candidates(search).size(), 3u);
  const java::JavaStatus status = java::scan_java(search);
  ASSERT_EQ(status.installations.size(), 1u);
  EXPECT_EQ(status.installations[0].path, real.string());  // found first through JAVA_HOME
  EXPECT_FALSE(status.installations[0].managed);
  EXPECT_EQ(test::fake_java_calls(real), 1);
}

TEST(JavaDetection, UnusableReleaseValueFallsBackToTheProcess) {
  test::TempDir dir;
  // An empty value, or quotes around nothing, leave the release file unused.
  for (const char* value : {"", "\"\"", "''"}) {
    const auto exe = test::write_fake_java(dir / "rt", "17", std::string(value));
    EXPECT_EQ(java::probe_java_executable(exe.string()).value(), 17u) << value;
  }
  EXPECT_EQ(test::fake_java_calls(dir / "rt/bin/java"), 3);
}

TEST(JavaDetection, FlagsFollowTheMajorVersionsFound) {
  struct Case {
    std::vector<const char*> majors;
    bool any, has17, has21;
    std::optional<std::uint32_t> missing;
  };
  const Case cases[] = {
      {{"18"}, true, false, false, 21},
      {{"22"}, true, true, true, std::nullopt},
      {{"17", "1.8"}, true, true, false, 21},
      {{"21"}, true, true, true, std::nullopt},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    java::JavaSearch search;
    search.runtimes = dir / "runtimes";
    search.system_folders = {dir / "jvm"};
    for (const char* major : c.majors) test::write_fake_java(dir / "jvm" / major, major, std::string(major));
    const auto status = java::scan_java(search);
    EXPECT_EQ(status.has_any_java, c.any);
    EXPECT_EQ(status.has_java17, c.has17) << c.majors[0];
    EXPECT_EQ(status.has_java21, c.has21) << c.majors[0];
    EXPECT_EQ(status.recommended_missing_major, c.missing) << c.majors[0];
  }
}

// The page and the launch know a runtime by its path as text: one whose path is not UTF-8 is left
// out of the list and of its flags, while a runtime beside it still counts.
TEST(JavaDetection, RuntimesWhosePathIsNotTextAreLeftOutAndDoNotCount) {
  test::TempDir dir;
  java::JavaSearch search;
  search.runtimes = dir / "datos-\xF1" / "runtimes";
  test::write_fake_java(search.runtimes / "java-21" / "jdk", "21", "\"21.0.2\"");
  search.system_folders = {dir / "jvm"};
  test::write_fake_java(dir / "jvm" / "a-\xFF", "17", "\"17.0.9\"");
  const auto system18 = test::write_fake_java(dir / "jvm" / "b-18", "18", "\"18.0.2\"");

  testing::internal::CaptureStderr();
  const java::JavaStatus status = java::scan_java(search);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(listed(status), (std::vector<std::pair<std::string, std::uint32_t>>{{system18.string(), 18}}));
  EXPECT_TRUE(status.has_any_java);
  EXPECT_FALSE(status.has_java17);
  EXPECT_FALSE(status.has_java21);
  EXPECT_EQ(status.recommended_missing_major, 21u);
  // Each one left out leaves a line of text behind.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
  EXPECT_TRUE(is_valid_utf8(err)) << err;

  // Nor does a folder named first in a managed runtime's folder hide the runtime beside it.
  const fs::path runtimes = dir / "runtimes";
  test::write_fake_java(runtimes / "java-17" / "a\xFF", "17", "\"17.0.9\"");
  const auto managed17 = test::write_fake_java(runtimes / "java-17" / "b", "17", "\"17.0.9\"");
  EXPECT_EQ(java::find_java_exe(runtimes / "java-17"), managed17);
}

TEST(JavaDetection, LastResortIsJavaOnPathNeverTheCurrentFolder) {
  test::TempDir dir;
  java::JavaSearch search;
  search.runtimes = dir / "runtimes";
  test::write_fake_java(dir / "cwd", "17");
  test::write_fake_java(dir / "onpath", "11");
  ScopedCwd cwd(dir / "cwd/bin");

  {
    // Empty and relative PATH entries would name the current folder: both are passed over.
    test::ScopedEnv path("PATH", "::.:bin:" + (dir / "nothing").string());
    const auto status = java::scan_java(search);
    EXPECT_TRUE(status.installations.empty());
    EXPECT_FALSE(status.has_any_java);
    EXPECT_EQ(status.recommended_missing_major, 21u);
    EXPECT_EQ(test::fake_java_calls(dir / "cwd/bin/java"), 0);
  }
  {
    test::ScopedEnv path("PATH", ".:" + (dir / "onpath/bin").string() + ":/usr/bin:/bin");
    const auto status = java::scan_java(search);
    ASSERT_EQ(status.installations.size(), 1u);
    EXPECT_EQ(status.installations[0].path, "java");
    EXPECT_EQ(status.installations[0].major_version, 11u);
  }
}

TEST(JavaDetection, FindJavaExeLooksTwoLevelsDown) {
  test::TempDir dir;
  test::write_fake_java(dir / "a/one/two", "17");
  EXPECT_EQ(java::find_java_exe(dir / "a"), dir / "a/one/two/bin/java");
  test::write_fake_java(dir / "b/one/two/three", "17");
  EXPECT_FALSE(java::find_java_exe(dir / "b"));
  test::write_fake_java(dir / "c/jdk-21.jdk/Contents/Home", "21");
  EXPECT_EQ(java::find_java_exe(dir / "c"), dir / "c/jdk-21.jdk/Contents/Home/bin/java");
  // A folder where bin/java is not a regular file has none.
  fs::create_directories(dir / "d/bin/java");
  EXPECT_FALSE(java::find_java_exe(dir / "d"));
  EXPECT_FALSE(java::find_java_exe(dir / "missing"));
}

TEST(JavaDetection, ProbeFailures) {
  test::TempDir dir;
  const std::string missing = (dir / "none/bin/java").string();
  EXPECT_EQ(java::probe_java_major(missing).error(),
            "No se encontró Java ('" + missing +
                "'). Instala Java o indica su ruta en Ajustes: el archivo o la carpeta no existe");
  // A program that prints no property, however much it writes to standard error.
  fs::create_directories(dir / "quiet/bin");
  {
    std::ofstream script(dir / "quiet/bin/java");
    script << "#!/bin/sh\nhead -c 300000 /dev/zero | tr '\\0' x >&2\nexit 1\n";
  }
  fs::permissions(dir / "quiet/bin/java", fs::perms::owner_all);
  EXPECT_EQ(java::probe_java_major((dir / "quiet/bin/java").string()).error(),
            "No se pudo detectar la versión de Java instalada.");
}

// The machine's own OpenJDK, found by the real search and probed both ways.
TEST(JavaDetection, FindsTheMachinesOpenJdk) {
  const auto on_path = platform::find_in_path("java");
  if (!on_path) GTEST_SKIP() << "no java on PATH";
  const fs::path real_java = fs::canonical(*on_path);
  test::TempDir dir;

  const java::JavaStatus status = java::scan_java(java::default_java_search(dir / "runtimes"));
  const java::JavaInstallation* found = nullptr;
  for (const auto& i : status.installations)
    if (fs::canonical(i.path) == real_java) found = &i;
  ASSERT_NE(found, nullptr) << real_java;
  EXPECT_GE(found->major_version, 8u);

  // The same runtime through a link in a folder without a release file: the JVM itself answers.
  fs::create_directories(dir / "linked/bin");
  fs::create_symlink(real_java, dir / "linked/bin/java");
  EXPECT_EQ(java::probe_java_major((dir / "linked/bin/java").string()).value(), found->major_version);
}

}  // namespace detect_test
