#include "imaging/vips.h"

#include <mutex>

namespace quarn::imaging {

std::string take_vips_error() {
  char* text = vips_error_buffer_copy();
  std::string s = text ? text : "";
  g_free(text);
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s.empty() ? "error desconocido de libvips" : s;
}

std::optional<ImageFormat> sniff_image_format(std::string_view b) {
  if (b.size() >= 8 && b.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8)) return ImageFormat::Png;
  if (b.size() >= 3 && b.substr(0, 3) == "\xFF\xD8\xFF") return ImageFormat::Jpeg;
  if (b.size() >= 12 && b.substr(0, 4) == "RIFF" && b.substr(8, 4) == "WEBP") return ImageFormat::Webp;
  return std::nullopt;
}

int load_image_sequential(ImageFormat format, std::string_view bytes, VipsImage** out) {
  void* buf = const_cast<char*>(bytes.data());
  switch (format) {
    case ImageFormat::Png:
      return vips_pngload_buffer(buf, bytes.size(), out, "access", VIPS_ACCESS_SEQUENTIAL, "fail_on",
                                 VIPS_FAIL_ON_TRUNCATED, nullptr);
    case ImageFormat::Jpeg:
      return vips_jpegload_buffer(buf, bytes.size(), out, "access", VIPS_ACCESS_SEQUENTIAL, "fail_on",
                                  VIPS_FAIL_ON_TRUNCATED, nullptr);
    case ImageFormat::Webp:
      return vips_webpload_buffer(buf, bytes.size(), out, "access", VIPS_ACCESS_SEQUENTIAL, "fail_on",
                                  VIPS_FAIL_ON_TRUNCATED, nullptr);
  }
  return -1;
}

Result<void> start_vips() {
  static std::once_flag once;
  static bool ok = false;
  static std::string failure;
  std::call_once(once, [] {
    ok = VIPS_INIT("quarn-launcher") == 0;
    if (!ok) {
      failure = take_vips_error();
      return;
    }
    // Buffers handed to loaders must not be kept alive by the operation cache.
    vips_cache_set_max(0);
    // libvips 8.14 can lose a decoder's error (a truncated PNG then "decodes" to grey rows) when
    // it spreads one decode over several threads; pictures here are small, one thread each is
    // enough.
    vips_concurrency_set(1);
  });
  if (!ok) return fail(failure);
  return {};
}

}  // namespace quarn::imaging
