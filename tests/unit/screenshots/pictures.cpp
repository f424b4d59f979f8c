/*
 * Builds image bytes in memory for tests, stamps file times and takes a thumbnail data URL apart
 * again. The generators return encoded files as strings, so one result can be written to disk,
 * padded to an exact size or handed straight to a decoder. The reading side looks at the JPEG
 * twice: its marker segments for the coding form and quantisation, then a libvips decode for size
 * and pixels.
 */
#include "pictures.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <vips/vips.h>
#include <zlib.h>

#include <stdexcept>

#include "security/digest.h"

namespace quarn::test {

std::string gradient_picture(const std::string& format, int width, int height) {
  return make_image(format, width, height, 3,
                    [](int x, int y, int band) { return (x * 7 + y * 3 + band * 50) % 256; });
}

std::string interlaced_picture(const std::string& format, int width, int height, int bands) {
  VipsImage *black = nullptr, *bytes = nullptr, *typed = nullptr;
  const auto interpretation = bands == 1 ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB;
  if (vips_black(&black, width, height, "bands", bands, nullptr) || vips_cast_uchar(black, &bytes, nullptr) ||
      vips_copy(bytes, &typed, "interpretation", interpretation, nullptr))
    throw std::runtime_error(vips_error_buffer());
  void* buffer = nullptr;
  std::size_t length = 0;
  const int failed = format == "png"
                         ? vips_pngsave_buffer(typed, &buffer, &length, "interlace", TRUE, nullptr)
                         : vips_jpegsave_buffer(typed, &buffer, &length, "interlace", TRUE, nullptr);
  // Released before the result is checked, so a failed save drops the images too; the encoded
  // bytes live in their own buffer.
  for (VipsImage* image : {black, bytes, typed}) g_object_unref(image);
  if (failed) throw std::runtime_error(vips_error_buffer());
  std::string out(static_cast<const char*>(buffer), length);
  g_free(buffer);
  return out;
}

std::string png_of_size(const std::string& png, std::uint64_t size) {
  constexpr std::size_t kChunkOverhead = 12;  // length, type, CRC
  // IEND carries no data, so it is exactly the last 12 bytes of the file.
  const std::size_t iend = png.size() - kChunkOverhead;
  if (size < png.size() + kChunkOverhead) throw std::invalid_argument("size too small");
  // Growing 100 bytes to 150 leaves 38 for data: 88 before IEND, 12 + 38 for the new chunk, 12 for
  // IEND.
  const std::size_t data_size = static_cast<std::size_t>(size) - png.size() - kChunkOverhead;
  // The lower-case first letter marks the chunk as ancillary. The CRC covers type and data but not
  // the length, hence one string for both.
  std::string body = "quRn" + std::string(data_size, 'q');
  const auto crc = static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
  const auto be32 = [](std::uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
  };
  return png.substr(0, iend) + be32(static_cast<std::uint32_t>(data_size)) + body + be32(crc) +
         png.substr(iend);
}

void set_mtime(const std::filesystem::path& path, std::int64_t seconds, long nanoseconds) {
  timespec times[2];
  times[0].tv_sec = static_cast<time_t>(seconds);
  times[0].tv_nsec = nanoseconds;
  times[1] = times[0];
  if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) throw std::runtime_error("utimensat");
}

JpegInfo inspect_thumbnail(const std::string& data_url) {
  JpegInfo info;
  const std::string prefix = "data:image/jpeg;base64,";
  if (data_url.rfind(prefix, 0) != 0) return info;
  auto jpeg = security::base64_decode(std::string_view(data_url).substr(prefix.size()));
  if (!jpeg || jpeg->size() < 4) return info;
  // Walk the markers up to the start of the scan.
  bool sof0 = false, progressive = false;
  // Starts past the two-byte SOI; the bound keeps marker and length readable.
  for (std::size_t i = 2; i + 4 <= jpeg->size();) {
    if (static_cast<unsigned char>((*jpeg)[i]) != 0xFF) break;
    const auto marker = static_cast<unsigned char>((*jpeg)[i + 1]);
    const std::size_t length =
        (static_cast<unsigned char>((*jpeg)[i + 2]) << 8) | static_cast<unsigned char>((*jpeg)[i + 3]);
    if (marker == 0xC0) sof0 = true;
    if (marker == 0xC2) progressive = true;
    // The low four bits are the table number, and the first value follows that byte. The first
    // table 0 found wins.
    if (marker == 0xDB && info.first_luma_quant < 0 && i + 5 < jpeg->size() &&
        (static_cast<unsigned char>((*jpeg)[i + 4]) & 0x0F) == 0)
      info.first_luma_quant = static_cast<unsigned char>((*jpeg)[i + 5]);
    if (marker == 0xDA) break;
    // The length counts its own two bytes but not the marker: a length of 67 moves on by 69.
    i += 2 + length;
  }
  info.baseline = sof0 && !progressive;
  VipsImage* img = nullptr;
  // On failure valid stays false, though the marker findings are already filled in.
  if (vips_jpegload_buffer(jpeg->data(), jpeg->size(), &img, nullptr)) return info;
  info.width = vips_image_get_width(img);
  info.height = vips_image_get_height(img);
  info.bands = vips_image_get_bands(img);
  std::size_t size = 0;
  void* mem = vips_image_write_to_memory(img, &size);
  info.pixels.assign(static_cast<unsigned char*>(mem), static_cast<unsigned char*>(mem) + size);
  g_free(mem);
  g_object_unref(img);
  info.valid = true;
  return info;
}

}  // namespace quarn::test
