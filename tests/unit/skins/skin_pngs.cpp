/*
 * Builds picture bytes in memory for tests: PNG and JPEG files encoded by libvips, and PNGs
 * altered or assembled chunk by chunk. Both encoders go through save(). The functions that alter a
 * PNG locate a chunk with find_chunk() and splice in one written by chunk(), which computes the
 * length and CRC afresh. Failures are thrown as std::runtime_error.
 */
#include "skin_pngs.h"

#include <array>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "imaging/vips.h"

namespace quarn::test {

namespace {

// The CRC-32 that PNG uses, in its reflected form; the table is built once, on the first call.
// Empty input gives 0.
std::uint32_t crc32(const std::string& bytes) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  std::uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : bytes) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

std::string be32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

std::uint32_t read_be32(const std::string& s, std::size_t at) {
  // Going through unsigned char keeps a byte of 0x80 or more from sign-extending over the higher
  // bits.
  return static_cast<std::uint32_t>(static_cast<unsigned char>(s[at])) << 24 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 1])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 2])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 3]));
}

std::string chunk(const std::string& type, const std::string& data) {
  // The length counts the data alone, while the CRC covers type and data.
  return be32(static_cast<std::uint32_t>(data.size())) + type + data + be32(crc32(type + data));
}

// Offset of the first chunk of that type.
std::size_t find_chunk(const std::string& png, const std::string& type) {
  // Starts after the 8-byte signature; the condition ensures that a length and a type can be read.
  for (std::size_t at = 8; at + 8 <= png.size();) {
    const std::uint32_t length = read_be32(png, at);
    if (png.compare(at + 4, 4, type) == 0) return at;
    // Length, type and CRC take 4 bytes each: a 13-byte IHDR at 8 puts the next chunk at 33.
    at += 12 + length;
  }
  throw std::runtime_error("no " + type + " chunk");
}

std::string save(const std::string& format, int width, int height) {
  if (!imaging::start_vips()) throw std::runtime_error("vips");
  std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  for (std::size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = static_cast<unsigned char>((i * 7919 + i / 13) % 251);
  VipsImage* plain =
      vips_image_new_from_memory_copy(pixels.data(), pixels.size(), width, height, 4, VIPS_FORMAT_UCHAR);
  VipsImage* rgba = nullptr;
  // Raw memory carries no colour meaning, so the copy labels the four bands as sRGB.
  vips_copy(plain, &rgba, "interpretation", VIPS_INTERPRETATION_sRGB, nullptr);
  g_object_unref(plain);
  void* buf = nullptr;
  std::size_t len = 0;
  int failed = 0;
  if (format == "png") {
    failed = vips_pngsave_buffer(rgba, &buf, &len, nullptr);
  } else {
    VipsImage* rgb = nullptr;
    // JPEG has no alpha, so it is flattened away first; a failed flatten skips the saver.
    failed = vips_flatten(rgba, &rgb, nullptr) || vips_jpegsave_buffer(rgb, &buf, &len, nullptr);
    if (rgb) g_object_unref(rgb);
  }
  g_object_unref(rgba);
  if (failed) throw std::runtime_error(vips_error_buffer());
  std::string out(static_cast<char*>(buf), len);
  g_free(buf);
  return out;
}

}  // namespace

std::string skin_png(int width, int height) {
  return save("png", width, height);
}

std::string jpeg_image(int width, int height) {
  return save("jpeg", width, height);
}

std::string with_damaged_pixels(const std::string& png) {
  const std::size_t at = find_chunk(png, "IDAT");
  const std::uint32_t length = read_be32(png, at);
  std::string data = png.substr(at + 8, length);
  // For 300 bytes of data this changes bytes 100 to 115; the second bound covers short data.
  for (std::size_t i = data.size() / 3; i < data.size() / 3 + 16 && i < data.size(); ++i)
    data[i] = static_cast<char>(data[i] ^ 0x5A);
  return png.substr(0, at) + chunk("IDAT", data) + png.substr(at + 12 + length);
}

std::string png_declaring(std::uint32_t width, std::uint32_t height) {
  // Explicit lengths keep the zero bytes, which would otherwise end the literals early.
  return std::string("\x89PNG\r\n\x1a\n", 8) +
         chunk("IHDR", be32(width) + be32(height) + std::string("\x01\x00\x00\x00\x00", 5)) +
         chunk("IDAT", std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8)) + chunk("IEND", "");
}

std::string padded_png(const std::string& png, std::size_t total) {
  const std::size_t at = find_chunk(png, "IEND");
  // An empty chunk already costs 12 bytes, and a smaller total would wrap the unsigned subtraction
  // below. Growing 1000 bytes to 1500 takes 488 filler bytes.
  if (total < png.size() + 12) throw std::runtime_error("too small to pad");
  return png.substr(0, at) + chunk("quRn", std::string(total - png.size() - 12, 'q')) + png.substr(at);
}

}  // namespace quarn::test
