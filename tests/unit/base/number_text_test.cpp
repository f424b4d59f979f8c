/*
 * Checks that decimals are written with a point and rounded to the wanted places under both a
 * point and a comma locale, then shows that printf itself follows the locale.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "base/number_text.h"
#include "support/scoped_locale.h"

namespace number_text_test {

using namespace quarn;

TEST(NumberText, FixedDecimalsUseAPointWhateverTheLocale) {
  const struct {
    double value;
    int decimals;
    const char* text;
  } cases[] = {
      {3.46, 1, "3.5"},  {0.0, 1, "0.0"},  {45.2, 1, "45.2"},         {1023.96, 1, "1024.0"},
      {250.0, 0, "250"}, {0.04, 1, "0.0"}, {1e6 / 3, 2, "333333.33"}, {12345678.9, 1, "12345678.9"},
  };
  for (const char* locale : {"C", test::kCommaLocale}) {
    test::ScopedLocale applied(locale);
    // Without this stop, a machine lacking the comma locale would run the second round under
    // another one and prove nothing.
    ASSERT_TRUE(applied.applied()) << locale << " is missing; scripts/install-deps generates it";
    for (const auto& c : cases) EXPECT_EQ(fixed_decimal(c.value, c.decimals), c.text) << locale;
  }

  // What the helper is for: under the comma locale printf writes another figure.
  test::ScopedLocale comma(test::kCommaLocale);
  char printed[16];
  std::snprintf(printed, sizeof printed, "%.1f", 3.5);
  EXPECT_STREQ(printed, "3,5");
}

}  // namespace number_text_test
