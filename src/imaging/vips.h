#pragma once
// Module imaging: libvips for the whole program: start_vips (the one place it is opened, with
// dlopen when the first picture is made rather than linked, and started, with no operation cache
// and one thread per picture), the table of its functions that every caller goes through
// (vips_api.h), its error text, an owned image reference.
//
// libvips for the whole program: opened and started once, with the settings that every picture
// decoder here relies on, and the few pieces of its C interface that the decoders share. Its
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
