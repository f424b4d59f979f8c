// Thumbnails: their size, their JPEG form, alpha, and what cannot be decoded.
#include <gtest/gtest.h>

#include <vips/vips.h>
#include <zlib.h>

#include <vector>

#include "pictures.h"
#include "screenshots/thumbnail.h"

namespace thumbnail_test {

using namespace quarn;
using namespace quarn::screenshots;

namespace {

std::string be32(std::uint32_t v) {
  return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                     static_cast<char>(v)};
}

std::string chunk(const std::string& type, const std::string& data) {
  const std::string body = type + data;
  const auto crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
  return be32(static_cast<std::uint32_t>(data.size())) + body + be32(static_cast<std::uint32_t>(crc));
}

// A small file that declares a width x height RGB picture.
std::string png_declaring(std::uint32_t width, std::uint32_t height) {
  return std::string("\x89PNG\r\n\x1a\n", 8) +
         chunk("IHDR", be32(width) + be32(height) + std::string("\x08\x02\x00\x00\x00", 5)) +
         chunk("IDAT", std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8)) + chunk("IEND", "");
}

TEST(ScreenshotThumbnail, FitsTheBoxKeepingProportionsAndNeverEnlarges) {
  const struct {
    const char* format;
    int width, height;
    int thumb_width, thumb_height;
  } cases[] = {
      {"png", 1920, 1080, 640, 360},
      {"png", 2560, 1080, 640, 270},
      {"jpeg", 1000, 1000, 360, 360},
      {"webp", 320, 200, 320, 200},
      {"png", 640, 360, 640, 360},
      {"png", 641, 360, 640, 359},
      {"png", 1, 2000, 1, 360},
      {"jpeg", 3000, 2, 640, 1},
      {"png", 100, 900, 40, 360},
      // Reductions of a thousand times and more along a side (grey PNGs written directly: libvips
      // takes seconds to code such strips).
      {"grey png", 1, 360000, 1, 360},
      {"grey png", 3, 2000000, 1, 360},
      {"grey png", 700000, 2, 640, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " " + std::to_string(c.width) + "x" + std::to_string(c.height));
    const std::string picture = std::string(c.format) == "grey png"
                                    ? test::make_grey_png(c.width, c.height)
                                    : test::gradient_picture(c.format, c.width, c.height);
    auto thumb = make_screenshot_thumbnail(picture);
    ASSERT_TRUE(thumb.ok()) << thumb.error();
    EXPECT_EQ(thumb->width, static_cast<std::uint32_t>(c.width));
    EXPECT_EQ(thumb->height, static_cast<std::uint32_t>(c.height));
    const test::JpegInfo jpeg = test::inspect_thumbnail(thumb->data_url);
    ASSERT_TRUE(jpeg.valid);
    EXPECT_EQ(jpeg.width, c.thumb_width);
    EXPECT_EQ(jpeg.height, c.thumb_height);
  }
}

TEST(ScreenshotThumbnail, IsABaselineRgbJpegOfQuality82) {
  auto thumb = make_screenshot_thumbnail(test::gradient_picture("png", 1920, 1080));
  ASSERT_TRUE(thumb.ok()) << thumb.error();
  const test::JpegInfo jpeg = test::inspect_thumbnail(thumb->data_url);
  ASSERT_TRUE(jpeg.valid);
  EXPECT_TRUE(jpeg.baseline);
  EXPECT_EQ(jpeg.bands, 3);
  // The standard luminance table starts at 16; quality 82 scales it to 36 %.
  EXPECT_EQ(jpeg.first_luma_quant, 6);
  // Plain Base64 with padding, no line breaks.
  EXPECT_EQ(thumb->data_url.find('\n'), std::string::npos);
  EXPECT_EQ((thumb->data_url.size() - std::string("data:image/jpeg;base64,").size()) % 4, 0u);

  // A grey picture becomes RGB too.
  auto grey = make_screenshot_thumbnail(test::make_image("png", 64, 64, 1, [](int, int, int) { return 90; }));
  ASSERT_TRUE(grey.ok()) << grey.error();
  const test::JpegInfo grey_jpeg = test::inspect_thumbnail(grey->data_url);
  EXPECT_EQ(grey_jpeg.bands, 3);
  EXPECT_NEAR(grey_jpeg.at(10, 10, 0), 90, 3);
}

TEST(ScreenshotThumbnail, AlphaIsDroppedNotBlended) {
  // Fully transparent pixels whose stored colour is a dark red: blending with white or black would
  // show white or black.
  for (int bands : {4, 2}) {
    const std::string png = test::make_image("png", 1280, 720, bands, [](int, int, int band) {
      return band == 0 ? 200 : band == 1 ? 30 : band == 2 ? 40 : 0;
    });
    auto thumb = make_screenshot_thumbnail(png);
    ASSERT_TRUE(thumb.ok()) << thumb.error();
    const test::JpegInfo jpeg = test::inspect_thumbnail(thumb->data_url);
    ASSERT_TRUE(jpeg.valid);
    EXPECT_EQ(jpeg.width, 640);
    EXPECT_EQ(jpeg.bands, 3);
    EXPECT_NEAR(jpeg.at(320, 180, 0), 200, 6) << bands;
    if (bands == 4) {
      EXPECT_NEAR(jpeg.at(320, 180, 1), 30, 6);
      EXPECT_NEAR(jpeg.at(320, 180, 2), 40, 6);
    } else {  // grey and alpha: the grey value in every channel
      EXPECT_NEAR(jpeg.at(320, 180, 1), 200, 6);
    }
  }
}

TEST(ScreenshotThumbnail, SixteenBitSamplesBecomeEightBit) {
  // 1280x720 RGB at 16 bits per sample, every pixel (200, 30, 40) scaled to 16 bits.
  std::vector<std::uint16_t> samples(1280u * 720u * 3u);
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = i % 3 == 0 ? 51400 : i % 3 == 1 ? 7710 : 10280;
  VipsImage* raw =
      vips_image_new_from_memory_copy(samples.data(), samples.size() * 2, 1280, 720, 3, VIPS_FORMAT_USHORT);
  VipsImage* typed = nullptr;
  ASSERT_EQ(vips_copy(raw, &typed, "interpretation", VIPS_INTERPRETATION_RGB16, nullptr), 0);
  void* buffer = nullptr;
  std::size_t length = 0;
  ASSERT_EQ(vips_pngsave_buffer(typed, &buffer, &length, "bitdepth", 16, nullptr), 0);
  const std::string png(static_cast<const char*>(buffer), length);
  g_free(buffer);
  g_object_unref(typed);
  g_object_unref(raw);

  auto thumb = make_screenshot_thumbnail(png);
  ASSERT_TRUE(thumb.ok()) << thumb.error();
  const test::JpegInfo jpeg = test::inspect_thumbnail(thumb->data_url);
  ASSERT_TRUE(jpeg.valid);
  EXPECT_EQ(jpeg.width, 640);
  EXPECT_EQ(jpeg.bands, 3);
  EXPECT_NEAR(jpeg.at(100, 100, 0), 200, 6);
  EXPECT_NEAR(jpeg.at(100, 100, 1), 30, 6);
  EXPECT_NEAR(jpeg.at(100, 100, 2), 40, 6);
}

TEST(ScreenshotThumbnail, DecodingHoldsWhatItMayTakeInTheBudget) {
  // 500x5000 pictures: one decoded whole holds every pixel, one decoded as a stream a band of rows.
  constexpr std::uint64_t kPixels = 500 * 5000;
  const struct {
    const char* what;
    std::string bytes;
    std::uint64_t whole;  // 0: decoded as a stream of rows
    std::uint64_t pixel_bytes;
  } cases[] = {
      {"interlaced grey PNG", test::interlaced_picture("png", 500, 5000, 1), kPixels, 1},
      {"interlaced RGB PNG", test::interlaced_picture("png", 500, 5000, 3), 3 * kPixels, 3},
      {"progressive JPEG (two bytes a sample)", test::interlaced_picture("jpeg", 500, 5000, 3), 6 * kPixels,
       3},
      {"WebP (decoded as RGBA)", test::gradient_picture("webp", 500, 5000), 4 * kPixels, 3},
      {"grey PNG", test::make_grey_png(500, 5000), 0, 1},
      {"baseline JPEG", test::gradient_picture("jpeg", 500, 5000), 0, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryBudget budget(1ull << 30);
    auto thumb = make_screenshot_thumbnail(c.bytes, &budget);
    ASSERT_TRUE(thumb.ok()) << thumb.error();
    EXPECT_EQ(test::inspect_thumbnail(thumb->data_url).height, 360);
    if (c.whole) {
      EXPECT_EQ(budget.peak(), c.whole);
    } else {
      EXPECT_GT(budget.peak(), 500 * c.pixel_bytes * 360);
      EXPECT_LT(budget.peak(), kPixels * c.pixel_bytes / 2);
    }
  }

  // A picture that may take more than the whole budget still gets its thumbnail, holding all of it.
  MemoryBudget small(1000);
  auto thumb = make_screenshot_thumbnail(test::interlaced_picture("png", 500, 5000, 1), &small);
  ASSERT_TRUE(thumb.ok()) << thumb.error();
  EXPECT_EQ(small.peak(), 1000u);
}

TEST(ScreenshotThumbnail, WhatCannotBeDecodedIsRefused) {
  const std::string png = test::gradient_picture("png", 64, 64);
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"text", "esto no es una imagen"},
      {"empty", ""},
      {"GIF", "GIF89a\x01\x00\x01\x00\x00\x00\x00;"},
      {"truncated PNG", png.substr(0, png.size() / 2)},
      {"PNG header alone", png.substr(0, 40)},
      {"more than 512 MiB of pixels", png_declaring(20000, 20000)},
  };
  for (const auto& c : cases) {
    auto thumb = make_screenshot_thumbnail(c.bytes);
    ASSERT_FALSE(thumb.ok()) << c.what;
    EXPECT_EQ(thumb.error().rfind("No se pudo decodificar la captura: ", 0), 0u)
        << c.what << ": " << thumb.error();
  }
}

}  // namespace

}  // namespace thumbnail_test
