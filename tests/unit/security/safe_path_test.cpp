/*
 * Pins which relative paths are accepted, which of three refusals the others get, and how long
 * names are measured. Lengths count in bytes throughout, so the tests build multi-byte names that
 * stand just inside or just outside a limit. The refusal text ends with the input as given.
 */
#include <gtest/gtest.h>

#include <string>

#include "security/safe_path.h"

namespace safe_path_test {

using quarn::security::safe_relative_path;

namespace {

constexpr const char* kUnsafe = "Ruta relativa insegura rechazada: ";
constexpr const char* kSegment = "Segmento de ruta no permitido: ";
constexpr const char* kReserved = "Nombre reservado de sistema rechazado: ";

struct PathCase {
  std::string input;
  const char* refusal;  // null: accepted
};

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

}  // namespace

TEST(SafeRelativePath, AcceptsPlainPathsAndRefusesTheRest) {
  // The whole text may hold 360 bytes: 121 euro signs are few characters but 363 bytes, and are
  // refused. A reserved name is matched in any case and up to the first dot, so "Con.tar.gz" is
  // refused while "com10" and "com0" pass. The literal with \x7f is split because a following "b"
  // would be read as part of the hex escape.
  const PathCase cases[] = {
      {"mods/sodium.jar", nullptr},
      {"a", nullptr},
      {repeat("a", 360), nullptr},
      {"console", nullptr},
      {"com10", nullptr},
      {"com0", nullptr},
      {"lpt", nullptr},
      {"auxiliary.txt", nullptr},
      {"conin$", nullptr},
      {".hidden", nullptr},
      {"a*b", nullptr},
      {"what?.txt", nullptr},
      {"config/ñandú.cfg", nullptr},
      {std::string("a\x7f"
                   "b"),
       nullptr},
      {"", kUnsafe},
      {repeat("a", 361), kUnsafe},
      {repeat("\xe2\x82\xac", 121), kUnsafe},  // 363 bytes
      {"/etc/x", kUnsafe},
      {"a\\b", kUnsafe},
      {"C:/x", kUnsafe},
      {"file.txt:stream", kUnsafe},
      {"a\tb", kUnsafe},
      {"a\nb", kUnsafe},
      {"../a\\b", kUnsafe},  // whole-text rules come first
      {"../x", kSegment},
      {"a/../b", kSegment},
      {"./a", kSegment},
      {"a/./b", kSegment},
      {"a//b", kSegment},
      {"a/", kSegment},
      {"a /b", kSegment},
      {"a./b", kSegment},
      {"file.", kSegment},
      {"...", kSegment},
      {"con", kReserved},
      {"CON.txt", kReserved},
      {"Con.tar.gz", kReserved},
      {"x/nul.json", kReserved},
      {"COM1", kReserved},
      {"lpt9.log", kReserved},
      {"x/con/../y", kReserved},  // the leftmost offending segment decides
  };
  for (const auto& c : cases) {
    auto r = safe_relative_path(c.input);
    if (!c.refusal) {
      ASSERT_TRUE(r.ok()) << c.input << " → " << r.error();
      // An accepted path comes back unchanged; nothing is normalised away.
      EXPECT_EQ(r->generic_string(), c.input);
      EXPECT_TRUE(r->is_relative()) << c.input;
    } else {
      ASSERT_FALSE(r.ok()) << c.input << " accepted";
      EXPECT_EQ(r.error(), c.refusal + c.input) << c.input;
    }
  }
}

// A name on the disk holds 255 bytes; a character outside ASCII takes two to four of them.
TEST(SafeRelativePath, NamesThatFitOnTheDisk) {
  using quarn::security::names_fit_disk;
  // 85 of these make 255 bytes and fit, 86 make 258 and do not. The limit holds for each name
  // between slashes, not for the whole path.
  const std::string box = "\xe2\x94\x80";  // three bytes
  const struct {
    std::string path;
    bool fits;
  } cases[] = {
      {"a", true},
      {repeat("a", 255), true},
      {repeat("a", 255) + "/" + repeat("b", 255), true},
      {"config/" + repeat(box, 85), true},
      {repeat("a", 256), false},
      {"config/" + repeat("a", 256), false},
      {repeat("a", 256) + "/x.txt", false},
      {"config/" + repeat(box, 86), false},
  };
  for (const auto& c : cases) EXPECT_EQ(names_fit_disk(c.path), c.fits) << c.path.size();
}

// A temporary name made from a name keeps what of it fits beside what it adds, cut where a
// character begins.
TEST(SafeRelativePath, WhatATemporaryNameKeepsOfAName) {
  using quarn::security::name_kept_in_temporary;
  // The second argument is the number of bytes the temporary name adds, so 255 - 42 = 213 remain
  // for the name. With one "a" in front, 70 euro signs end at byte 211 and a 71st would end at
  // 214.
  const std::string euro = "\xe2\x82\xac";
  EXPECT_EQ(name_kept_in_temporary("mod", 42), "mod");
  EXPECT_EQ(name_kept_in_temporary(repeat("a", 213), 42), repeat("a", 213));
  EXPECT_EQ(name_kept_in_temporary(repeat("a", 255), 42), repeat("a", 213));
  // 213 bytes would end inside the 71st euro sign: the name is cut before it.
  EXPECT_EQ(name_kept_in_temporary("a" + repeat(euro, 84), 42), "a" + repeat(euro, 70));
}

TEST(SafeRelativePath, JoinsBelowItsBase) {
  auto r = safe_relative_path("mods/sodium.jar");
  ASSERT_TRUE(r.ok());
  // Joining with an absolute right-hand path would replace the base, so the join relies on the
  // result being relative.
  const std::filesystem::path base = "/data/instances/x";
  EXPECT_EQ((base / *r).string(), "/data/instances/x/mods/sodium.jar");
  EXPECT_EQ(std::distance(r->begin(), r->end()), 2);
}

}  // namespace safe_path_test
