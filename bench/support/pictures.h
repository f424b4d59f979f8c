#pragma once
// Pictures made with libvips for the benchmarks of icons and screenshots.
#include <vips/vips.h>

#include <string>

namespace quarn::bench {

// `image` coded as PNG at the given zlib level (libvips's own default is 6); empty when libvips
// fails. The image stays the caller's.
std::string png_bytes(VipsImage* image, int compression);

}  // namespace quarn::bench
