/*
 * Checks how choose_java settles on a runtime for a required major version: the instance's path
 * first, then the request's, then a scan of what is installed. Most tests run it against a
 * Machine, whose lookup() supplies a probe callback and a scan callback that both record being
 * called, so a test can check which sources were consulted as well as the answer.
 */
#include <gtest/gtest.h>

#include <map>

#include "launch/java_choice.h"

namespace java_choice_test {

using namespace quarn;
using namespace quarn::launch;

namespace {

// A machine with the given runtimes (highest first, as the scan answers) on which every path
// named in `probes` answers its major version and any other path fails to run.
struct Machine {
  std::vector<JavaCandidate> installed;
  std::map<std::string, std::uint32_t> probes;
  // Every path asked about, in order, including those that fail; it grows across calls until a
  // test clears it.
  std::vector<std::string> probed;
  bool scanned = false;

  // Both callbacks capture this Machine by pointer, so it must outlive the lookup it returns.
  JavaLookup lookup() {
    return {[this](const std::string& path) -> Result<std::uint32_t> {
              probed.push_back(path);
              auto it = probes.find(path);
              if (it == probes.end()) return fail("Error comprobando Java: no existe");
              return it->second;
            },
            [this]() -> Result<std::vector<JavaCandidate>> {
              scanned = true;
              return installed;
            }};
  }
};

// Two runtimes share major 21 to show that the earlier one wins, and the gap between 8 and 17
// leaves a request for 9 or 16 without an exact match.
const std::vector<JavaCandidate> kScan = {{"/managed/21/bin/java", 21},
                                          {"/usr/lib/jvm/21/bin/java", 21},
                                          {"/usr/lib/jvm/17/bin/java", 17},
                                          {"/usr/lib/jvm/8/bin/java", 8}};

}  // namespace

// For 16 both 21 and 17 would do and the nearer 17 is taken; for 9 the closer 8 is too low, so the
// answer is 17 again.
TEST(JavaChoice, ScanPicksTheExactMajorElseTheNearestHigherOne) {
  struct Case {
    std::uint32_t required;
    std::string path;
    std::uint32_t major;
  } cases[] = {{21, "/managed/21/bin/java", 21},
               {16, "/usr/lib/jvm/17/bin/java", 17},
               {8, "/usr/lib/jvm/8/bin/java", 8},
               {9, "/usr/lib/jvm/17/bin/java", 17}};
  for (const auto& c : cases) {
    Machine m{kScan};
    auto chosen = choose_java(std::nullopt, std::nullopt, c.required, m.lookup());
    ASSERT_TRUE(chosen) << c.required << ": " << chosen.error();
    EXPECT_EQ(chosen->path, c.path) << c.required;
    EXPECT_EQ(chosen->major_version, c.major);
    EXPECT_TRUE(m.probed.empty());
  }
}

// A path that is set but unusable is refused even when the scan offers a fitting runtime:
// /opt/jdk8 fails for 17 although kScan has a 17. Paths with a line feed, a carriage return or a
// NUL inside get a plain message without the marker.
TEST(JavaChoice, EveryRefusalCarriesTheMarkerOfTheRequiredMajor) {
  struct Case {
    // A literal with a NUL inside needs its length given, 8 here, or the string would end at
    // /opt/a.
    std::optional<std::string> instance_path, request_path;
    std::vector<JavaCandidate> installed;
    std::uint32_t required;
    std::string error;
  } cases[] = {
      {std::nullopt, std::nullopt, kScan, 25,
       "[JAVA_REQUIRED:25] Esta versión de Minecraft requiere Java 25 (solo tienes Java 21). Instálalo en 1 "
       "clic "
       "desde Quarn."},
      {std::nullopt,
       std::nullopt,
       {},
       8,
       "[JAVA_REQUIRED:8] No se encontró Java instalado en tu equipo. Instala Java 8 automáticamente para "
       "jugar."},
      {"/opt/jdk8/bin/java", std::nullopt, kScan, 17,
       "[JAVA_REQUIRED:17] Esta versión de Minecraft requiere Java 17 o superior (detectado: Java 8)."},
      {" /missing/java ", std::nullopt, kScan, 21,
       "[JAVA_REQUIRED:21] No se pudo ejecutar Java en «/missing/java». Instala Java 21 o corrige la ruta en "
       "Ajustes."},
      {"/opt/a\nb/java", std::nullopt, kScan, 17, "La ruta de Java contiene caracteres inválidos."},
      {std::nullopt, std::string("/opt/a\rb", 8), kScan, 17,
       "La ruta de Java contiene caracteres inválidos."},
      {std::string("/opt/a\0b", 8), std::nullopt, kScan, 17,
       "La ruta de Java contiene caracteres inválidos."},
  };
  for (const auto& c : cases) {
    Machine m{c.installed, {{"/opt/jdk8/bin/java", 8}}};
    auto chosen = choose_java(c.instance_path, c.request_path, c.required, m.lookup());
    ASSERT_FALSE(chosen) << c.error;
    EXPECT_EQ(chosen.error(), c.error);
  }
}

TEST(JavaChoice, TheInstancePathWinsAndBlankPathsFallThrough) {
  Machine m{kScan, {{"/opt/jdk21/bin/java", 21}, {"/opt/jdk17/bin/java", 17}}};
  // The instance's own path is used even when the settings name another one.
  auto chosen = choose_java("/opt/jdk21/bin/java", "/opt/jdk17/bin/java", 17, m.lookup());
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->path, "/opt/jdk21/bin/java");
  EXPECT_EQ(chosen->major_version, 21u);  // a higher major than asked is fine

  // Blanks only in the instance: the request's path, trimmed (line feeds at its ends included).
  m.probed.clear();
  chosen = choose_java(" \t ", "\n /opt/jdk17/bin/java \n", 17, m.lookup());
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->path, "/opt/jdk17/bin/java");
  EXPECT_EQ(m.probed, std::vector<std::string>{"/opt/jdk17/bin/java"});
  // Nothing resets this flag, so it speaks for both calls above.
  EXPECT_FALSE(m.scanned);

  // Neither: the scan.
  chosen = choose_java("", " ", 17, m.lookup());
  ASSERT_TRUE(chosen);
  EXPECT_TRUE(m.scanned);
  EXPECT_EQ(chosen->path, "/usr/lib/jvm/17/bin/java");
}

// The scan's own error comes back unchanged, without the marker. The probe would answer 17, just
// what is required, so the failure can only come from the scan.
TEST(JavaChoice, AFailingScanIsTheAnswer) {
  JavaLookup lookup{[](const std::string&) -> Result<std::uint32_t> { return 17u; },
                    []() -> Result<std::vector<JavaCandidate>> {
                      return fail("Error escaneando instalaciones de Java: x");
                    }};
  auto chosen = choose_java(std::nullopt, std::nullopt, 17, lookup);
  ASSERT_FALSE(chosen);
  EXPECT_EQ(chosen.error(), "Error escaneando instalaciones de Java: x");
}

}  // namespace java_choice_test
