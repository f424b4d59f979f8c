#include <gtest/gtest.h>

#include "base/text.h"
#include "base/utf8.h"

namespace text_test {

using namespace quarn;

TEST(TextHelpers, TrimsUnicodeWhiteSpaceOnly) {
  struct Case {
    std::string in, out;
  };
  const std::vector<Case> cases = {
      {"  1.20.1 \t", "1.20.1"},
      {"\xC2\xA0"
       "a b\xE3\x80\x80",
       "a b"},                             // no-break space, ideographic space
      {"\xE2\x80\xA8x\xC2\x85", "x"},      // line separator, next line
      {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},  // zero-width space is not white space
      {" \n ", ""},
      {"é ", "é"},
  };
  for (const auto& c : cases) EXPECT_EQ(trim_unicode(c.in), c.out) << c.in;
}

TEST(TextHelpers, CountsAndCutsCharactersNotBytes) {
  std::string word = "ñandú";  // 5 characters, 7 bytes
  EXPECT_EQ(char_count(word), 5u);
  EXPECT_EQ(first_chars(word, 2), "ña");
  EXPECT_EQ(first_chars(word, 5), word);
  EXPECT_EQ(first_chars(word, 9), word);
  EXPECT_EQ(first_chars("\xF0\x9F\x98\x80x", 1), "\xF0\x9F\x98\x80");
}

TEST(TextHelpers, ValidatesUtf8) {
  EXPECT_TRUE(is_valid_utf8("plain é \xF0\x9F\x98\x80"));
  EXPECT_FALSE(is_valid_utf8("\xC3\x28"));
  EXPECT_FALSE(is_valid_utf8("\xC0\xAF"));      // overlong
  EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));  // surrogate
  EXPECT_FALSE(is_valid_utf8("\xE2\x82"));      // cut short
  EXPECT_FALSE(is_valid_utf8("\xFF"));
}

TEST(TextHelpers, LossyDecodingReplacesEachIllFormedPartOnce) {
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string in, out;
  };
  const std::vector<Case> cases = {
      {"ok \xC3\xA9", "ok \xC3\xA9"},
      {"\xF0\x9F\x98", r},  // a four-byte character cut short: one part
      {"\xF0\x9F\x98x", r + "x"},
      {"\xE0\x80\xAF", r + r + r},          // overlong: the lead byte alone, then two strays
      {"\xED\xA0\x80", r + r + r},          // surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
      {"\xC2\x41", r + "A"},                // the byte that breaks a sequence starts anew
      {"\xFF\xFE", r + r},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8_lossy(c.in), c.out) << c.in;
}

TEST(TextHelpers, FirstTokenStopsAtUnicodeWhiteSpace) {
  EXPECT_EQ(first_token("\xE2\x80\x83 abc\xC2\xA0"
                        "def"),
            "abc");                                     // em space before, no-break space after
  EXPECT_EQ(first_token("\xFF\xFEz  x"), "\xFF\xFEz");  // ill-formed bytes are not spaces
  EXPECT_EQ(first_token(" \t\n"), "");
}

}  // namespace text_test
