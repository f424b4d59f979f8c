#pragma once
// Module imaging, file by file:
//   vips.h — start_vips, libvips' error text, an owned image reference
//   vips_api.h — the table of libvips functions every caller goes through, each listed once
//
// libvips for the whole program: opened with dlopen when the first picture is made (it is not
// linked) and started once, with the settings every picture decoder here relies on (no operation
// cache, one thread per picture), and the few pieces of its C interface the decoders share. Its
// functions are called through the table of vips_api.h.
#include <vips/vips.h>

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "imaging/vips_api.h"

namespace quarn::imaging {

// Opens and starts libvips once per process; later calls answer the first outcome. The failure
// names the library that could not be opened, or is libvips's own description.
Result<void> start_vips();

// libvips's description of the last failure, its buffer then cleared.
std::string take_vips_error();

// The picture formats the decoders accept, told by their first bytes.
enum class ImageFormat { Png, Jpeg, Webp };
std::optional<ImageFormat> sniff_image_format(std::string_view bytes);

// Reads the header of an encoded picture only; its pixels are decoded as they are pulled through
// the pipeline, and a picture cut short fails. `bytes` must outlive the image. Answers libvips's
// status (0 on success).
int load_image_sequential(ImageFormat format, std::string_view bytes, VipsImage** out);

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

}  // namespace quarn::imaging
