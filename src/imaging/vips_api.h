#pragma once
// libvips's functions, reached through a table filled when the first picture is made
// (imaging::start_vips) rather than linked into the program: libvips brings some sixty libraries,
// whose loading held the window back by about 40 ms and kept some 7 MiB, in a launcher that may
// never make a picture. Its types, enums and macros come from its headers as usual.
//
//   QUARN_CHECK(imaging::start_vips());
//   const imaging::VipsApi& v = imaging::vips();
//   if (v.resize(in, &out, 0.5, "kernel", VIPS_KERNEL_LANCZOS3, nullptr)) ...
#include <vips/vips.h>

#include <cstddef>

namespace quarn::imaging {

// One member per function of libvips the program calls, named without the "vips_" prefix and
// of the function's own type (variadic ones included).
struct VipsApi {
  decltype(&::vips_init) init;
  decltype(&::vips_version) version;
  decltype(&::vips_error_buffer_copy) error_buffer_copy;
  decltype(&::vips_cache_set_max) cache_set_max;
  decltype(&::vips_concurrency_set) concurrency_set;
  decltype(&::vips_thread_shutdown) thread_shutdown;
  decltype(&::vips_pngload_buffer) pngload_buffer;
  decltype(&::vips_jpegload_buffer) jpegload_buffer;
  decltype(&::vips_webpload_buffer) webpload_buffer;
  decltype(&::vips_pngsave_buffer) pngsave_buffer;
  decltype(&::vips_jpegsave_buffer) jpegsave_buffer;
  decltype(&::vips_image_new_from_memory_copy) image_new_from_memory_copy;
  decltype(&::vips_image_copy_memory) image_copy_memory;
  decltype(&::vips_image_get_width) image_get_width;
  decltype(&::vips_image_get_height) image_get_height;
  decltype(&::vips_image_get_bands) image_get_bands;
  decltype(&::vips_image_get_format) image_get_format;
  decltype(&::vips_image_get_interpretation) image_get_interpretation;
  decltype(&::vips_image_get_typeof) image_get_typeof;
  decltype(&::vips_image_get_int) image_get_int;
  decltype(&::vips_image_hasalpha) image_hasalpha;
  decltype(&::vips_format_sizeof_unsafe) format_sizeof_unsafe;
  decltype(&::vips_region_new) region_new;
  decltype(&::vips_region_prepare) region_prepare;
  decltype(&::vips_resize) resize;
  decltype(&::vips_colourspace) colourspace;
  decltype(&::vips_cast) cast;
  decltype(&::vips_copy) copy;
  decltype(&::vips_extract_band) extract_band;
};

// The table; only after start_vips() has succeeded.
const VipsApi& vips();

// The table when libvips has been started in this process, else null (for work that only
// matters after a picture was made, such as freeing a thread's buffers).
const VipsApi* vips_if_started();

// VIPS_IMAGE_SIZEOF_PEL and VIPS_REGION_ADDR, whose macros call libvips directly.
inline std::size_t pixel_bytes(const VipsImage* image) {
  return static_cast<std::size_t>(vips().format_sizeof_unsafe(image->BandFmt)) *
         static_cast<std::size_t>(image->Bands);
}
inline VipsPel* region_address(const VipsRegion* region, int x, int y) {
  return region->data + static_cast<std::ptrdiff_t>(y - region->valid.top) * region->bpl +
         static_cast<std::ptrdiff_t>(x - region->valid.left) *
             static_cast<std::ptrdiff_t>(pixel_bytes(region->im));
}

}  // namespace quarn::imaging
