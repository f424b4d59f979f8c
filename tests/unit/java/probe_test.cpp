// Reading the major version from a release file and from the probe's property listing.
#include <gtest/gtest.h>

#include "java/probe.h"

namespace probe_test {

using namespace quarn;

namespace {

struct Case {
  const char* text;
  std::optional<std::uint32_t> major;
};

}  // namespace

TEST(JavaProbe, MajorFromReleaseFile) {
  const Case cases[] = {
      {"JAVA_VERSION=\"1.8.0_402\"", 8},
      {"JAVA_VERSION='21.0.2'", 21},
      {"JAVA_VERSION=\"17.0.9\"", 17},
      {"JAVA_VERSION=21+35", 21},
      {"JAVA_VERSION=\"11.0.2+9\"", 11},
      {"JAVA_VERSION=\"22-ea\"", 22},
      {"  JAVA_VERSION = \"9\"  ", std::nullopt},  // the key is "JAVA_VERSION=" exactly
      {"JAVA_VERSION=", std::nullopt},
      {"JAVA_VERSION=\"\"", std::nullopt},
      {"JAVA_VERSION=\"x17\"", std::nullopt},
      {"JAVA_VERSION=99999999999", std::nullopt},  // beyond 32 bits
      {"JAVA_VERSION_DATE=\"2025-04-15\"", std::nullopt},
      // Windows line ends, other keys first, and an unusable line before a usable one.
      {"IMPLEMENTOR=\"Eclipse Adoptium\"\r\nJAVA_VERSION=\"junk\"\r\nJAVA_VERSION=\"17.0.9\"\r\n", 17},
  };
  for (const auto& c : cases) EXPECT_EQ(java::major_from_release(c.text), c.major) << c.text;
}

TEST(JavaProbe, MajorFromPropertyListing) {
  const Case cases[] = {
      {"Property settings:\n    java.specification.version = 9\n", 9},
      {"java.specification.version=1.8", 8},
      {"java.specification.version = +21", 21},
      {"    java.specification.vendor = Oracle Corporation\n", std::nullopt},
      {"java.specification.version\n", std::nullopt},  // no '=' after the key
      {"java.specification.version = seventeen\njava.specification.version = 17\n", 17},
      {"java.vm.specification.version = 17\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(java::major_from_properties(c.text), c.major) << c.text;
}

}  // namespace probe_test
