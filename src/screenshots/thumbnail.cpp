#include "screenshots/thumbnail.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

#include "imaging/vips.h"
#include "security/digest.h"

namespace quarn::screenshots {

namespace {

constexpr const char* kDecodeFailed = "No se pudo decodificar la captura: ";
constexpr const char* kEncodeFailed = "Error codificando miniatura: ";

using imaging::ImageRef;
using imaging::take_vips_error;

// libvips decodes each picture on one thread (see imaging::start_vips); the gallery decodes several
// pictures side by side instead.
Result<void> ensure_vips() {
  auto started = imaging::start_vips();
  if (!started) return fail(kDecodeFailed + started.error());
  return {};
}

// The thumbnail's size: the picture's own when it fits, else scaled to fit keeping proportions.
std::pair<int, int> fitted_size(int width, int height) {
  if (width <= kThumbnailMaxWidth && height <= kThumbnailMaxHeight) return {width, height};
  const double factor = std::min(static_cast<double>(kThumbnailMaxWidth) / width,
                                 static_cast<double>(kThumbnailMaxHeight) / height);
  const auto side = [factor](int length) {
    return std::max(1, static_cast<int>(std::lround(static_cast<double>(length) * factor)));
  };
  return {side(width), side(height)};
}

// libvips reduces a side by less than a thousand times in one pass; a thin strip such as 1x360,000
// needs more, so it is reduced in passes of at most a hundred times each, the last one landing on
// the thumbnail's size exactly.
constexpr double kMaxPassReduction = 100.0;
constexpr int kMaxResizePasses = 8;  // 100^8 is beyond any side libvips can hold

// The scales of the next pass from `in` towards width x height.
std::pair<double, double> pass_scales(VipsImage* in, int width, int height) {
  const auto scale = [](int from, int to) {
    const double wanted = static_cast<double>(to) / from;
    return std::max(wanted, 1.0 / kMaxPassReduction);
  };
  return {scale(imaging::vips().image_get_width(in), width),
          scale(imaging::vips().image_get_height(in), height)};
}

// Rows of a picture decoded as a stream that are held at once for each row of reduction in the
// first pass, and besides them (the decoder's and libvips's own caches). Measured: a 20000x20000
// grey PNG, reduced 55 times, holds some 1,700 rows.
constexpr std::uint64_t kHeldRowsPerReduction = 32;
constexpr std::uint64_t kHeldRowsBeside = 512;

// What decoding `in` takes at most, told by its header (see make_screenshot_thumbnail).
std::uint64_t decode_cost(imaging::ImageFormat format, VipsImage* in, int thumb_height) {
  const auto width = static_cast<std::uint64_t>(imaging::vips().image_get_width(in));
  const auto height = static_cast<std::uint64_t>(imaging::vips().image_get_height(in));
  const auto pixel = static_cast<std::uint64_t>(imaging::pixel_bytes(in));
  const auto bands = static_cast<std::uint64_t>(imaging::vips().image_get_bands(in));
  int flag = 0;
  const bool interlaced = imaging::vips().image_get_typeof(in, "interlaced") != 0 &&
                          imaging::vips().image_get_int(in, "interlaced", &flag) == 0 && flag != 0;
  switch (format) {
    case imaging::ImageFormat::Webp:
      return width * height * std::max<std::uint64_t>(pixel, 4);  // decoded as RGBA
    case imaging::ImageFormat::Jpeg:
      if (interlaced) return width * height * bands * 2;  // every coefficient of every scan
      break;
    case imaging::ImageFormat::Png:
      if (interlaced) return width * height * pixel;
      break;
  }
  const double reduction =
      std::min(static_cast<double>(height) / std::max(1, thumb_height), kMaxPassReduction);
  const auto rows =
      static_cast<std::uint64_t>(std::ceil(reduction)) * kHeldRowsPerReduction + kHeldRowsBeside;
  return width * pixel * std::min(rows, height);
}

Result<ScreenshotThumbnail> make_thumbnail(std::string_view bytes, MemoryBudget* budget) {
  QUARN_CHECK(ensure_vips());
  const auto format = imaging::sniff_image_format(bytes);
  if (!format) return fail(std::string(kDecodeFailed) + "formato de imagen no reconocido");
  // Declared before the images: it ends after them, when their pixels are freed.
  MemoryBudget::Lease held;
  ImageRef decoded;
  if (imaging::load_image_sequential(*format, bytes, decoded.out()))
    return fail(kDecodeFailed + take_vips_error());
  VipsImage* in = decoded.get();
  const int width = imaging::vips().image_get_width(in), height = imaging::vips().image_get_height(in);
  if (width < 1 || height < 1) return fail(std::string(kDecodeFailed) + "imagen vacía");
  const auto decoded_bytes = static_cast<std::uint64_t>(imaging::pixel_bytes(in)) *
                             static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
  if (decoded_bytes > kMaxDecodedBytes)
    return fail(std::string(kDecodeFailed) + "la imagen necesita más de 512 MiB de memoria");

  // Alpha is dropped, not blended: the colours stored under transparency show.
  ImageRef opaque;
  if (imaging::vips().image_hasalpha(in)) {
    if (imaging::vips().extract_band(in, opaque.out(), 0, "n", imaging::vips().image_get_bands(in) - 1,
                                     nullptr))
      return fail(kDecodeFailed + take_vips_error());
    in = opaque.get();
  }

  const auto [thumb_width, thumb_height] = fitted_size(width, height);
  if (budget) held = budget->take(decode_cost(*format, decoded.get(), thumb_height));
  ImageRef resized[kMaxResizePasses];
  for (int pass = 0; imaging::vips().image_get_width(in) != thumb_width ||
                     imaging::vips().image_get_height(in) != thumb_height;
       ++pass) {
    if (pass == kMaxResizePasses)
      return fail(std::string(kDecodeFailed) + "la reducción no llega al tamaño de la miniatura");
    const auto [h_scale, v_scale] = pass_scales(in, thumb_width, thumb_height);
    // A plain triangle filter over the whole pass ("gap" 0: no box pre-shrink).
    if (imaging::vips().resize(in, resized[pass].out(), h_scale, "vscale", v_scale, "kernel",
                               VIPS_KERNEL_LINEAR, "gap", 0.0, nullptr))
      return fail(kDecodeFailed + take_vips_error());
    in = resized[pass].get();
  }

  ImageRef rgb;
  if (imaging::vips().colourspace(in, rgb.out(), VIPS_INTERPRETATION_sRGB, nullptr))
    return fail(kEncodeFailed + take_vips_error());
  in = rgb.get();
  ImageRef eight_bit;
  if (imaging::vips().image_get_format(in) != VIPS_FORMAT_UCHAR) {
    if (imaging::vips().cast(in, eight_bit.out(), VIPS_FORMAT_UCHAR, nullptr))
      return fail(kEncodeFailed + take_vips_error());
    in = eight_bit.get();
  }

  // Decoding happens here, as the small picture is computed: damaged data fails now and is
  // told apart from a failure to code the JPEG.
  ImageRef pixels;
  *pixels.out() = imaging::vips().image_copy_memory(in);
  if (!pixels.get()) return fail(kDecodeFailed + take_vips_error());

  void* jpeg = nullptr;
  std::size_t jpeg_size = 0;
  if (imaging::vips().jpegsave_buffer(pixels.get(), &jpeg, &jpeg_size, "Q", kThumbnailJpegQuality,
                                      "interlace", FALSE, "optimize_coding", FALSE, "strip", TRUE, nullptr))
    return fail(kEncodeFailed + take_vips_error());
  const std::unique_ptr<void, decltype(&g_free)> owned(jpeg, &g_free);
  ScreenshotThumbnail thumb;
  thumb.data_url = "data:image/jpeg;base64," +
                   security::base64_encode(std::string_view(static_cast<const char*>(jpeg), jpeg_size));
  thumb.width = static_cast<std::uint32_t>(width);
  thumb.height = static_cast<std::uint32_t>(height);
  return thumb;
}

}  // namespace

Result<ScreenshotThumbnail> make_screenshot_thumbnail(std::string_view bytes, MemoryBudget* decoding) {
  try {
    return make_thumbnail(bytes, decoding);
  } catch (const std::bad_alloc&) {
    return fail(std::string(kDecodeFailed) + "memoria insuficiente");
  }
}

}  // namespace quarn::screenshots
