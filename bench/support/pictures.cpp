/*
 * Encodes a libvips image as PNG in memory and returns a copy of the bytes, freeing libvips's own
 * buffer.
 */
#include "bench/support/pictures.h"

namespace quarn::bench {

std::string png_bytes(VipsImage* image, int compression) {
  void* buffer = nullptr;
  std::size_t length = 0;
  if (vips_pngsave_buffer(image, &buffer, &length, "compression", compression, nullptr)) return {};
  std::string png(static_cast<const char*>(buffer), length);
  g_free(buffer);
  return png;
}

}  // namespace quarn::bench
