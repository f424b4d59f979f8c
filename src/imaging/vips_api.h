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
#include <functional>
#include <optional>
#include <string>

namespace quarn::imaging {

// Every function of libvips the program calls, written once: each X(name) stands for vips_<name>.
// The table below has one member per name, of the function's own type (variadic ones included),
// and start_vips looks each one up by its name (fill_vips_api), failing with the name of the
// first one missing.
#define QUARN_VIPS_FUNCTIONS(X) \
  X(init)                       \
  X(version)                    \
  X(error_buffer_copy)          \
  X(cache_set_max)              \
  X(concurrency_set)            \
  X(thread_shutdown)            \
  X(pngload_buffer)             \
  X(jpegload_buffer)            \
  X(webpload_buffer)            \
  X(pngsave_buffer)             \
  X(jpegsave_buffer)            \
  X(image_new_from_memory_copy) \
  X(image_copy_memory)          \
  X(image_get_width)            \
  X(image_get_height)           \
  X(image_get_bands)            \
  X(image_get_format)           \
  X(image_get_interpretation)   \
  X(image_get_typeof)           \
  X(image_get_int)              \
  X(image_hasalpha)             \
  X(format_sizeof_unsafe)       \
  X(region_new)                 \
  X(region_prepare)             \
  X(resize)                     \
  X(colourspace)                \
  X(cast)                       \
  X(copy)                       \
  X(extract_band)

struct VipsApi {
#define QUARN_VIPS_MEMBER(name) decltype(&::vips_##name) name;
  QUARN_VIPS_FUNCTIONS(QUARN_VIPS_MEMBER)
#undef QUARN_VIPS_MEMBER
};

// Fills every member of `api` with what `look_up` finds for its "vips_" name; answers the first
// name it found nothing for (start_vips fails then, naming it).
std::optional<std::string> fill_vips_api(VipsApi& api, const std::function<void*(const char*)>& look_up);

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
