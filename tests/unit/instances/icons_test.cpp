#include <gtest/gtest.h>

#include "helpers.h"
#include "imaging/vips.h"
#include "instances/icons.h"

namespace icons_test {

using namespace quarn;
using namespace quarn::instances;

namespace {

constexpr const char* kInvalid = "Formato de imagen no válido. Usa PNG, JPG o WebP.";
constexpr const char* kTooBig = "La imagen de icono supera el límite permitido (4 MB).";

// Red, green and blue bands of columns; the centre band is wide enough that a centred crop sees
// nothing else.
int column_bands(int x, int, int band) {
  int zone = x < 200 ? 0 : x < 800 ? 1 : 2;
  return zone == band ? 255 : 0;
}
int row_bands(int, int y, int band) {
  return column_bands(y, 0, band);
}
// A ramp along the rows: value = row / 4.
int row_ramp(int, int y, int) {
  return (y / 4) % 256;
}
int flat(int, int, int band) {
  return 40 + band * 50;
}

TEST(InstanceIcons, CoverScaleAndCentreCrop) {
  struct Case {
    const char* label;
    std::string format;
    int width, height, bands;
    int (*pixel)(int, int, int);
    // Expected value at a few points of the icon (x, y, band, value ± 3).
    std::vector<std::array<int, 4>> probes;
  };
  const std::vector<Case> cases = {
      {"wide PNG keeps the middle columns",
       "png",
       1000,
       500,
       3,
       column_bands,
       {{0, 0, 1, 255}, {0, 0, 0, 0}, {127, 127, 1, 255}, {127, 64, 2, 0}}},
      {"tall JPEG keeps the middle rows",
       "jpeg",
       500,
       1000,
       3,
       row_bands,
       {{0, 0, 1, 255}, {64, 127, 1, 255}}},
      {"small WebP is enlarged",
       "webp",
       64,
       64,
       3,
       flat,
       {{0, 0, 0, 40}, {127, 127, 2, 140}, {64, 64, 1, 90}}},
      {"3x1000 is enlarged and cut at its middle rows",
       "png",
       3,
       1000,
       1,
       row_ramp,
       {{0, 0, 0, 124}, {64, 127, 0, 125}}},
      {"1x1 gives a uniform icon", "png", 1, 1, 3, flat, {{0, 0, 0, 40}, {127, 127, 2, 140}}},
      {"odd size with alpha keeps its bands", "webp", 37, 211, 4, flat, {{5, 5, 3, 190}}},
      {"grey PNG stays grey", "png", 333, 129, 1, flat, {{100, 100, 0, 40}}},
  };
  for (const auto& c : cases) {
    auto png = encode_instance_icon(test::make_image(c.format, c.width, c.height, c.bands, c.pixel));
    ASSERT_TRUE(png.ok()) << c.label << ": " << png.error();
    auto icon = test::decode_png(*png);
    EXPECT_EQ(icon.width, 128) << c.label;
    EXPECT_EQ(icon.height, 128) << c.label;
    EXPECT_EQ(icon.bands, c.bands) << c.label;
    for (const auto& [x, y, band, value] : c.probes)
      EXPECT_NEAR(icon.at(x, y, band), value, 3) << c.label << " at " << x << "," << y << " band " << band;
  }
}

TEST(InstanceIcons, RefusesWhatItCannotUse) {
  const std::string gif(
      "GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00\x21\xf9\x04\x01\x00\x00\x00\x00"
      "\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b",
      43);
  const std::string bmp = "BM" + std::string(60, '\0');
  const std::string png = test::make_image("png", 50, 50, 3, flat);
  struct Case {
    const char* label;
    std::string bytes;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"empty", "", kTooBig},
      {"one byte over 4 MiB", png + std::string(4'194'305 - png.size(), '\0'), kTooBig},
      {"GIF", gif, kInvalid},
      {"BMP", bmp, kInvalid},
      {"PNG cut in half", png.substr(0, png.size() / 2), kInvalid},
      {"JPEG signature and nothing else", "\xFF\xD8\xFF\xE0", kInvalid},
  };
  for (const auto& c : cases) {
    auto r = encode_instance_icon(c.bytes);
    ASSERT_FALSE(r.ok()) << c.label;
    EXPECT_EQ(r.error(), c.error) << c.label;
  }
  // Exactly 4 MiB passes the size test (the padding follows the PNG's end).
  auto exact = encode_instance_icon(png + std::string(4'194'304 - png.size(), '\0'));
  EXPECT_TRUE(exact.ok()) << exact.error();
}

TEST(InstanceIcons, HugePicturesAreRefusedBeforeDecoding) {
  // 12000 x 12000 black pixels compress to a small file but would be 144 million pixels.
  ASSERT_TRUE(imaging::start_vips().ok());
  VipsImage* black = nullptr;
  ASSERT_EQ(vips_black(&black, 12000, 12000, nullptr), 0);
  VipsImage* grey = nullptr;
  ASSERT_EQ(vips_cast_uchar(black, &grey, nullptr), 0);
  void* buf = nullptr;
  std::size_t len = 0;
  ASSERT_EQ(vips_pngsave_buffer(grey, &buf, &len, "compression", 9, nullptr), 0);
  g_object_unref(grey);
  g_object_unref(black);
  std::string bomb(static_cast<char*>(buf), len);
  g_free(buf);
  ASSERT_LE(bomb.size(), kMaxIconSourceBytes);
  EXPECT_EQ(encode_instance_icon(bomb).error(), kInvalid);

  // The limit itself is a parameter; a picture one pixel over it is refused.
  const std::string small = test::make_image("png", 10, 10, 3, flat);
  EXPECT_EQ(encode_instance_icon(small, 99).error(), kInvalid);
  EXPECT_TRUE(encode_instance_icon(small, 100).ok());
}

TEST(InstanceIcons, ExtremeStripsAreCutBeforeEnlarging) {
  // Covering 128x128 would make this 128 x 8,388,480 pixels; only the centre is ever computed.
  auto r = encode_instance_icon(test::make_image("png", 1, 65535, 1, row_ramp));
  ASSERT_TRUE(r.ok()) << r.error();
  auto icon = test::decode_png(*r);
  EXPECT_EQ(icon.width, 128);
  // Row 32767 of the source sits at the centre: 32767 / 4 = 8191 -> 8191 % 256 = 255.
  EXPECT_NEAR(icon.at(64, 64, 0), 255, 3);
}

TEST(InstanceIcons, SaveReplacesIconPngWhole) {
  test::TempDir dir;
  const std::string png = test::make_image("png", 300, 300, 3, flat);
  ASSERT_TRUE(save_instance_icon(InstanceFolder::open(dir.path()), png).ok());
  EXPECT_EQ(test::decode_png(test::read_text(dir.path() / "icon.png")).width, 128);
  const auto listing = std::distance(std::filesystem::directory_iterator(dir.path()), {});
  EXPECT_EQ(listing, 1);
  // A refused picture leaves the old icon as it was.
  const std::string before = test::read_text(dir.path() / "icon.png");
  EXPECT_EQ(save_instance_icon(InstanceFolder::open(dir.path()), "GIF89a").error(), kInvalid);
  EXPECT_EQ(test::read_text(dir.path() / "icon.png"), before);
  // A folder in the way of icon.png.
  std::filesystem::remove(dir.path() / "icon.png");
  std::filesystem::create_directories(dir.path() / "icon.png" / "x");
  auto blocked = save_instance_icon(InstanceFolder::open(dir.path()), png);
  ASSERT_FALSE(blocked.ok());
  EXPECT_EQ(blocked.error().rfind("No se pudo confirmar icon.png: ", 0), 0u) << blocked.error();
}

}  // namespace

}  // namespace icons_test
