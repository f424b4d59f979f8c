#pragma once
// Pictures for the screenshot tests: generated PNG, JPEG and WebP files, a PNG grown to an exact
// size, and what a thumbnail data URL holds.
#include <cstdint>
#include <filesystem>
#include <string>

#include "helpers.h"

namespace quarn::test {

// An RGB picture with a gradient (so that it does not compress to nothing).
std::string gradient_picture(const std::string& format, int width, int height);

// A black picture that decoders take whole: a PNG interlaced with Adam7, or a progressive JPEG.
std::string interlaced_picture(const std::string& format, int width, int height, int bands);

// The PNG with a private ancillary chunk added before IEND so that the file has exactly `size`
// bytes; decoders skip the chunk.
std::string png_of_size(const std::string& png, std::uint64_t size);

// Sets a file's last-write time (seconds since 1970, may be negative).
void set_mtime(const std::filesystem::path& path, std::int64_t seconds, long nanoseconds = 0);

struct JpegInfo {
  bool valid = false;
  int width = 0, height = 0, bands = 0;
  bool baseline = false;      // SOF0 and no progressive frame
  int first_luma_quant = -1;  // first value of quantisation table 0
  std::vector<unsigned char> pixels;
  int at(int x, int y, int band) const {
    return pixels[(static_cast<std::size_t>(y) * width + x) * bands + band];
  }
};

// Decodes the JPEG behind "data:image/jpeg;base64,".
JpegInfo inspect_thumbnail(const std::string& data_url);

}  // namespace quarn::test
