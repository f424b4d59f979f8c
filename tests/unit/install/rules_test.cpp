/*
 * Checks how launcher rules, Maven coordinates and file paths are judged on a Linux system. The
 * rule and Maven tests are tables: each row holds an input and its expected outcome, and the loop
 * below prints the row's label or coordinate when it fails. Rule rows are JSON text, parsed and
 * turned into ProfileRules before rules_allow sees them. The path test works on real entries in a
 * temporary folder.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "install/platform_rules.h"
#include "install/rules.h"
#include "support/profiles.h"
#include "support/temp_dir.h"

namespace rules_test {

using namespace quarn::install;
using nlohmann::json;

namespace {

struct RulesCase {
  const char* what;
  std::string rules;  // JSON text of the `rules` value; empty means the member is absent
  bool expected;
};

// The rows for both this spelling and the one from other_arch expect a match, so a profile may use
// either of the two names for the same machine.
std::string arch() {
  return std::string(kRulesArchNames[0]);
}
std::string other_arch() {
  return std::string(kRulesArchNames[1]);
}

}  // namespace

TEST(RulesAllow, Table) {
  // The rows fix an evaluation that starts at false and lets each matching rule overwrite the
  // result. With allow followed by disallow for osx, the first rule gives true and the second does
  // not match, so true stays; with linux in the second rule it matches and the answer turns false.
  const RulesCase cases[] = {
      {"absent member", "", true},
      {"object instead of array", R"({"action":"allow"})", true},
      {"text instead of array", R"("allow")", true},
      {"empty array", "[]", false},
      {"plain allow", R"([{"action":"allow"}])", true},
      {"allow, then disallow for another system",
       R"([{"action":"allow"},{"action":"disallow","os":{"name":"osx"}}])", true},
      {"allow, then disallow for this system",
       R"([{"action":"allow"},{"action":"disallow","os":{"name":"linux"}}])", false},
      {"allow only for this system", R"([{"action":"allow","os":{"name":"linux"}}])", true},
      {"allow only for windows", R"([{"action":"allow","os":{"name":"windows"}}])", false},
      {"allow only for osx", R"([{"action":"allow","os":{"name":"osx"}}])", false},
      {"system name is case-sensitive", R"([{"action":"allow","os":{"name":"Linux"}}])", false},
      {"this architecture", R"([{"action":"allow","os":{"arch":")" + arch() + R"("}}])", true},
      {"this architecture, other spelling", R"([{"action":"allow","os":{"arch":")" + other_arch() + R"("}}])",
       true},
      {"32-bit architecture", R"([{"action":"allow","os":{"arch":"x86"}}])", false},
      {"os version is not read", R"([{"action":"allow","os":{"name":"linux","version":"^10\\."}}])", true},
      {"non-text os members are ignored", R"([{"action":"allow","os":{"name":5,"arch":null}}])", true},
      {"os that is not an object is ignored", R"([{"action":"allow","os":"windows"}])", true},
      {"a feature switched on never matches", R"([{"action":"allow","features":{"is_demo_user":true}}])",
       false},
      {"features all false match", R"([{"action":"allow","features":{"a":false,"b":false}}])", true},
      {"non-boolean feature value does not match", R"([{"action":"allow","features":{"a":"false"}}])", false},
      {"empty features object matches", R"([{"action":"allow","features":{}}])", true},
      {"features that is not an object is ignored", R"([{"action":"allow","features":[true]}])", true},
      {"rule without action disallows", R"([{"os":{"name":"linux"}}])", false},
      {"action of another type disallows", R"([{"action":true}])", false},
      {"a non-object rule resets to false", R"([{"action":"allow"},5])", false},
      {"a non-matching rule leaves the result",
       R"([{"action":"allow"},{"action":"disallow","features":{"x":true}}])", true},
  };
  for (const auto& c : cases) {
    // An empty text must not reach the parser: it stands for a profile without rules, which
    // allows. The text [] is different, a list that is present but has nothing to match, and it
    // refuses.
    const ProfileRules rules = c.rules.empty() ? ProfileRules{} : quarn::test::rules_of(json::parse(c.rules));
    EXPECT_EQ(rules_allow(rules), c.expected) << c.what;
  }
}

TEST(MavenArtifactPath, Table) {
  struct Case {
    const char* coordinate;
    const char* path;  // nullptr: refused with the message below
    const char* error;
  };
  const Case cases[] = {
      {"net.fabricmc:fabric-loader:0.16.0", "net/fabricmc/fabric-loader/0.16.0/fabric-loader-0.16.0.jar",
       nullptr},
      {"org.lwjgl:lwjgl:3.3.1:natives-linux", "org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-linux.jar", nullptr},
      {"a:b:c@zip", "a/b/c/b-c.zip", nullptr},
      {"a:b:c:d@tar.gz", "a/b/c/b-c-d.tar.gz", nullptr},
      {"a:b", nullptr, "Coordenada Maven inválida: a:b"},
      {"a:b:c:d:e", nullptr, "Coordenada Maven inválida: a:b:c:d:e"},
      {"a:b@c:d", nullptr, "Coordenada Maven inválida: a:b@c:d"},
      // The path check refuses what the split lets through.
      {"a:..:1", nullptr, "Segmento de ruta no permitido: a/../1/..-1.jar"},
      {"a::1", nullptr, "Segmento de ruta no permitido: a//1/-1.jar"},
  };
  for (const auto& c : cases) {
    auto path = maven_artifact_path(c.coordinate);
    // A row with a path expects success; otherwise the exact refusal text counts, since it shows
    // whether the split or the later path check stopped the coordinate.
    if (c.path) {
      ASSERT_TRUE(path.ok()) << c.coordinate << ": " << path.error();
      EXPECT_EQ(*path, c.path);
    } else {
      ASSERT_FALSE(path.ok()) << c.coordinate;
      EXPECT_EQ(path.error(), c.error);
    }
  }
}

TEST(PathExists, FilesFoldersAndNothing) {
  quarn::test::TempDir dir;
  std::filesystem::create_directories(dir / "folder");
  std::ofstream(dir / "file") << "x";
  EXPECT_TRUE(path_exists(dir / "folder"));
  EXPECT_TRUE(path_exists(dir / "file"));
  EXPECT_FALSE(path_exists(dir / "missing"));
  // Looking below a regular file fails with a different system error than a plain missing name,
  // and that too must read as not there.
  EXPECT_FALSE(path_exists(dir / "file" / "below-a-file"));
}

}  // namespace rules_test
