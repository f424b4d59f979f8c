// The table of libvips's functions is filled by name, and a function the library lacks is named.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "imaging/vips_api.h"

namespace vips_table_test {

using namespace quarn::imaging;

TEST(VipsTable, TheFirstFunctionNotFoundIsNamed) {
  static char stand_in;  // never called
  const auto library_without = [](std::vector<std::string> absent) {
    return [absent](const char* name) -> void* {
      return std::find(absent.begin(), absent.end(), name) == absent.end() ? &stand_in : nullptr;
    };
  };
  VipsApi api{};
  EXPECT_EQ(fill_vips_api(api, library_without({})), std::nullopt);
  EXPECT_NE(api.init, nullptr);
  EXPECT_NE(api.extract_band, nullptr);

  // in the order the table lists them
  EXPECT_EQ(fill_vips_api(api, library_without({"vips_copy", "vips_resize"})), "vips_resize");
  EXPECT_EQ(api.resize, nullptr);
  EXPECT_NE(api.cast, nullptr);
}

}  // namespace vips_table_test
