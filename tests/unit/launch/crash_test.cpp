/*
 * Checks how lines of game output become a crash diagnosis. Tables of lines go through
 * analyze_crash, whose optional result holds an error type and, at times, the line that names the
 * culprit; made-up lines come first, then whole logs from disk. One diagnosis is also passed to
 * game_crash_payload, to fix the JSON text built from it.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "launch/crash_analysis.h"
#include "support/temp_dir.h"

namespace crash_test {

using namespace quarn;
using namespace quarn::launch;
using Lines = std::vector<std::string>;

// The rank of a signature decides, not the place of its line: a mixin error on the first line
// loses to OutOfMemoryError on the second, which in turn loses to UnsupportedClassVersionError.
// Case counts, so the lower-case row finds nothing.
TEST(CrashAnalysis, TheFirstSignatureInPriorityOrderWins) {
  struct Case {
    Lines lines;
    std::optional<std::string> type;
    // The whole log line expected as the culprit, the first that fits: with "from mod sodium"
    // ahead of "from mod later", the sodium line is the answer. Empty when no line names one.
    std::optional<std::string> missing_mod;
  } cases[] = {
      {{"MixinApplyError from mod foo", "java.lang.OutOfMemoryError: Java heap space"}, "OUT_OF_MEMORY", {}},
      {{"UnsupportedClassVersionError", "OutOfMemoryError"}, "JAVA_VERSION_MISMATCH", {}},
      {{"net.fabricmc.loader.impl.FormattedException: ModResolutionException"}, "MISSING_MOD_DEPENDENCY", {}},
      {{"a", "- Install fabric-api", "Mod ID: 'x'", "Missing or unsupported mandatory dependencies"},
       "MISSING_MOD_DEPENDENCY",
       "- Install fabric-api"},
      {{"Missing language en_us"}, "MISSING_MOD_DEPENDENCY", "Missing language en_us"},
      {{"x requires version 1.2 of y", "ModResolutionException"},
       "MISSING_MOD_DEPENDENCY",
       "x requires version 1.2 of y"},
      {{"[GLFW error 65542]"}, "OPENGL_DRIVER_ERROR", {}},
      {{"WGL: The driver does not appear to support OpenGL"}, "OPENGL_DRIVER_ERROR", {}},
      {{"MixinTransformerError"}, "MOD_MIXIN_CONFLICT", {}},
      {{"Mixin apply failed from mod sodium", "MixinApplyError", "from mod later"},
       "MOD_MIXIN_CONFLICT",
       "Mixin apply failed from mod sodium"},
      {{"outofmemoryerror", "glfw error", "mixinapplyerror"}, {}, {}},
      {{}, {}, {}},
  };
  for (const auto& c : cases) {
    auto crash = analyze_crash(c.lines);
    ASSERT_EQ(crash.has_value(), c.type.has_value()) << (c.lines.empty() ? "" : c.lines.front());
    if (!crash) continue;
    EXPECT_EQ(crash->error_type, *c.type);
    EXPECT_EQ(crash->missing_mod, c.missing_mod) << *c.type;
  }
}

TEST(CrashAnalysis, ThePayloadCarriesTheTextsAndANullMissingMod) {
  auto crash = analyze_crash({"java.lang.OutOfMemoryError"});
  ASSERT_TRUE(crash);
  // Compared as serialized text, so the key order counts too, and an absent culprit must appear as
  // null rather than be left out.
  EXPECT_EQ(
      game_crash_payload("id", *crash).dump(),
      R"({"instanceId":"id","errorType":"OUT_OF_MEMORY","title":"Memoria RAM insuficiente",)"
      R"("solution":"Minecraft agotó la memoria asignada. Aumenta el límite de RAM en Ajustes (4 GB o más para )"
      R"(modpacks).","missingMod":null})");
}

// Real logs: the signatures are exact texts, so a VM that refuses its heap size ("Too small
// maximum heap") is no known crash, and the Fabric resolution failure names no line with the
// culprit in the forms looked for.
TEST(CrashAnalysis, RealGameLogs) {
  const auto dir = test::real_fixtures_dir();
  if (dir.empty()) GTEST_SKIP() << "../shared/fixtures/real is absent";
  struct Case {
    const char* file;
    std::optional<std::string> type;
  } cases[] = {{"crash/hmcl-logs-too_old_java.txt", "JAVA_VERSION_MISMATCH"},
               {"crash/hmcl-logs-out_of_memory2.txt", std::nullopt},
               {"crash/hmcl-logs-fabric-mod-missing.txt", "MISSING_MOD_DEPENDENCY"}};
  for (const auto& c : cases) {
    std::ifstream in(dir / c.file);
    // A log that failed to open would give no lines and so no crash, which the row expecting
    // nullopt would take for a pass.
    ASSERT_TRUE(in) << c.file;
    Lines lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    auto crash = analyze_crash(lines);
    ASSERT_EQ(crash.has_value(), c.type.has_value()) << c.file;
    if (!crash) continue;
    EXPECT_EQ(crash->error_type, *c.type) << c.file;
    EXPECT_EQ(crash->missing_mod, std::nullopt) << c.file;
  }
}

}  // namespace crash_test
