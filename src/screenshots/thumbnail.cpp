#include "screenshots/thumbnail.h"

#include <vips/vips.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <optional>

#include "security/digest.h"

namespace quarn::screenshots {

namespace {

constexpr const char* kDecodeFailed = "No se pudo decodificar la captura: ";
constexpr const char* kEncodeFailed = "Error codificando miniatura: ";

// Owns one reference to a vips image.
class ImageRef {
 public:
  ImageRef() = default;
  ImageRef(const ImageRef&) = delete;
  ImageRef& operator=(const ImageRef&) = delete;
  ~ImageRef() {
    if (p_) g_object_unref(p_);
  }
  VipsImage** out() { return &p_; }
  VipsImage* get() const { return p_; }

 private:
  VipsImage* p_ = nullptr;
};

std::string take_vips_error() {
  char* text = vips_error_buffer_copy();
  std::string s = text ? text : "";
  g_free(text);
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s.empty() ? "error desconocido de libvips" : s;
}

Result<void> ensure_vips() {
  static std::once_flag once;
  static bool ok = false;
  static std::string failure;
  std::call_once(once, [] {
    ok = VIPS_INIT("quarn-launcher") == 0;
    if (!ok) {
      failure = take_vips_error();
      return;
    }
    // The same settings as the icon coder of the instances module (one process, one libvips):
    // no operation cache holding on to our buffers, and one thread per picture, which keeps a
    // decoder's error from getting lost. The gallery decodes several pictures side by side instead.
    vips_cache_set_max(0);
    vips_concurrency_set(1);
  });
  if (!ok) return fail(kDecodeFailed + failure);
  return {};
}

enum class Format { Png, Jpeg, Webp };

std::optional<Format> sniff(std::string_view b) {
  if (b.size() >= 8 && b.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8)) return Format::Png;
  if (b.size() >= 3 && b.substr(0, 3) == "\xFF\xD8\xFF") return Format::Jpeg;
  if (b.size() >= 12 && b.substr(0, 4) == "RIFF" && b.substr(8, 4) == "WEBP") return Format::Webp;
  return std::nullopt;
}

// Reads the header only; the pixels are decoded as they are pulled through the pipeline.
int load(Format f, std::string_view bytes, VipsImage** out) {
  void* buf = const_cast<char*>(bytes.data());
  switch (f) {
    case Format::Png:
      return vips_pngload_buffer(buf, bytes.size(), out, "access", VIPS_ACCESS_SEQUENTIAL, "fail_on",
                                 VIPS_FAIL_ON_TRUNCATED, nullptr);
    case Format::Jpeg:
      return vips_jpegload_buffer(buf, bytes.size(), out, "access", VIPS_ACCESS_SEQUENTIAL, "fail_on",
                                  VIPS_FAIL_ON_TRUNCATED, nullptr);
    case Format::Webp:
      return vips_webpload_buffer(buf, bytes.size(), out, "access", VIPS_ACCESS_SEQUENTIAL, "fail_on",
                                  VIPS_FAIL_ON_TRUNCATED, nullptr);
  }
  return -1;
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

Result<ScreenshotThumbnail> make_thumbnail(std::string_view bytes) {
  QUARN_CHECK(ensure_vips());
  const auto format = sniff(bytes);
  if (!format) return fail(std::string(kDecodeFailed) + "formato de imagen no reconocido");
  ImageRef decoded;
  if (load(*format, bytes, decoded.out())) return fail(kDecodeFailed + take_vips_error());
  VipsImage* in = decoded.get();
  const int width = vips_image_get_width(in), height = vips_image_get_height(in);
  if (width < 1 || height < 1) return fail(std::string(kDecodeFailed) + "imagen vacía");
  const auto decoded_bytes = static_cast<std::uint64_t>(VIPS_IMAGE_SIZEOF_PEL(in)) *
                             static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
  if (decoded_bytes > kMaxDecodedBytes)
    return fail(std::string(kDecodeFailed) + "la imagen necesita más de 512 MiB de memoria");

  // Alpha is dropped, not blended: the colours stored under transparency show.
  ImageRef opaque;
  if (vips_image_hasalpha(in)) {
    if (vips_extract_band(in, opaque.out(), 0, "n", vips_image_get_bands(in) - 1, nullptr))
      return fail(kDecodeFailed + take_vips_error());
    in = opaque.get();
  }

  const auto [thumb_width, thumb_height] = fitted_size(width, height);
  ImageRef resized;
  if (thumb_width != width || thumb_height != height) {
    // A plain triangle filter over the whole reduction ("gap" 0: no box pre-shrink).
    if (vips_resize(in, resized.out(), static_cast<double>(thumb_width) / width, "vscale",
                    static_cast<double>(thumb_height) / height, "kernel", VIPS_KERNEL_LINEAR, "gap", 0.0,
                    nullptr))
      return fail(kDecodeFailed + take_vips_error());
    in = resized.get();
  }

  ImageRef rgb;
  if (vips_colourspace(in, rgb.out(), VIPS_INTERPRETATION_sRGB, nullptr))
    return fail(kEncodeFailed + take_vips_error());
  in = rgb.get();
  ImageRef eight_bit;
  if (vips_image_get_format(in) != VIPS_FORMAT_UCHAR) {
    if (vips_cast(in, eight_bit.out(), VIPS_FORMAT_UCHAR, nullptr))
      return fail(kEncodeFailed + take_vips_error());
    in = eight_bit.get();
  }

  // Decoding happens here, as the small picture is computed: damaged data fails now and is
  // told apart from a failure to code the JPEG.
  ImageRef pixels;
  *pixels.out() = vips_image_copy_memory(in);
  if (!pixels.get()) return fail(kDecodeFailed + take_vips_error());

  void* jpeg = nullptr;
  std::size_t jpeg_size = 0;
  if (vips_jpegsave_buffer(pixels.get(), &jpeg, &jpeg_size, "Q", kThumbnailJpegQuality, "interlace", FALSE,
                           "optimize_coding", FALSE, "strip", TRUE, nullptr))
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

Result<ScreenshotThumbnail> make_screenshot_thumbnail(std::string_view bytes) {
  try {
    return make_thumbnail(bytes);
  } catch (const std::bad_alloc&) {
    return fail(std::string(kDecodeFailed) + "memoria insuficiente");
  }
}

}  // namespace quarn::screenshots
