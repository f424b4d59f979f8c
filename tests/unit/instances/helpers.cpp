/*
 * Makes the data the instance tests work on: a sample record, encoded pictures, files and the
 * immutable mark. Pictures come from libvips, or for very tall ones from PNG chunks put together
 * by hand with zlib, and decode_png turns a PNG back into raw values to compare. The functions
 * that use libvips start it themselves, so callers need no setup. Those that make or decode
 * pictures throw on failure, while mark_immutable answers false, so that a test can skip.
 */
#include "helpers.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <zlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "imaging/vips.h"
#include "platform/unique_fd.h"

namespace quarn::test {

// The values are fixed, so two calls give equal records. The name has quotes, which JSON must
// escape, and a letter outside ASCII.
instances::Instance sample_instance() {
  instances::Instance i;
  i.id = "0f8fad5b-d9cb-469f-a165-70867728950e";
  i.name = "Mundo \"nuevo\" ñ";
  i.icon = "block:grass";
  i.version = "1.20.1";
  i.loader = instances::Loader::NeoForge;
  i.loader_version = "47.1.3";
  i.created_at = 1700000000123;
  i.last_played = 1700000999000;
  i.memory_mb = 4096;
  i.java_path = "/usr/lib/jvm/java-17/bin/java";
  i.jvm_args = "-XX:+UseG1GC";
  i.installed = true;
  return i;
}

std::string make_image(const std::string& format, int width, int height, int bands,
                       int (*pixel)(int x, int y, int band)) {
  if (!imaging::start_vips()) throw std::runtime_error("vips");
  // The cast comes first so that the whole product is computed as size_t and not as int.
  std::vector<unsigned char> data(static_cast<std::size_t>(width) * height * bands);
  // Values are stored row by row with the bands of a pixel side by side. With width 10 and 3
  // bands, band 1 of pixel (2, 1) is at (1 × 10 + 2) × 3 + 1 = 37.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int b = 0; b < bands; ++b)
        data[(static_cast<std::size_t>(y) * width + x) * bands + b] =
            static_cast<unsigned char>(pixel(x, y, b));
  VipsImage* img =
      vips_image_new_from_memory_copy(data.data(), data.size(), width, height, bands, VIPS_FORMAT_UCHAR);
  VipsImage* typed = nullptr;
  // Three or four bands are colour, one or two are grey; the extra band is the alpha. The
  // interpretation is set on a copy, which holds what it needs of `img`, so that reference can be
  // dropped right after.
  VipsInterpretation interp = bands >= 3 ? VIPS_INTERPRETATION_sRGB : VIPS_INTERPRETATION_B_W;
  vips_copy(img, &typed, "interpretation", interp, nullptr);
  g_object_unref(img);
  void* buf = nullptr;
  std::size_t len = 0;
  // Any format other than "png" and "jpeg" ends up as WebP. JPEG is lossy even at quality 95, so
  // its pixels come back only approximately; the other two keep them exactly.
  int r = format == "png"    ? vips_pngsave_buffer(typed, &buf, &len, nullptr)
          : format == "jpeg" ? vips_jpegsave_buffer(typed, &buf, &len, "Q", 95, nullptr)
                             : vips_webpsave_buffer(typed, &buf, &len, "lossless", TRUE, nullptr);
  g_object_unref(typed);
  // Checked after the image is released, so a failed save does not leak it.
  if (r) throw std::runtime_error(vips_error_buffer());
  std::string out(static_cast<char*>(buf), len);
  g_free(buf);
  return out;
}

std::string make_grey_png(int width, int height) {
  // PNG stores its numbers with the highest byte first: 300 becomes 00 00 01 2C.
  const auto be32 = [](std::uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
  };
  // The length counts the data alone, but the checksum covers type and data. An empty IEND
  // therefore takes 12 bytes: a zero length, the type and the checksum.
  const auto chunk = [&](const std::string& type, const std::string& data) {
    const std::string body = type + data;
    const auto crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
    return be32(static_cast<std::uint32_t>(data.size())) + body + be32(static_cast<std::uint32_t>(crc));
  };
  std::string rows;
  // Each row takes one byte more than its width, for the filter type in front of it.
  rows.reserve(static_cast<std::size_t>(width + 1) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    rows += '\0';  // no filter
    rows.append(static_cast<std::size_t>(width), static_cast<char>(y % 256));
  }
  // compressBound gives the largest size the result can have. compress2 then overwrites
  // packed_size with the real one, and the resize cuts off the unused rest.
  uLongf packed_size = compressBound(static_cast<uLong>(rows.size()));
  std::string packed(packed_size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size,
                reinterpret_cast<const Bytef*>(rows.data()), static_cast<uLong>(rows.size()), 9) != Z_OK)
    throw std::runtime_error("zlib");
  packed.resize(packed_size);
  // The explicit 5 is needed because the literal contains zero bytes: without it the string would
  // end after the first byte. Width, height and these five make the 13 bytes that IHDR requires.
  const std::string header = be32(static_cast<std::uint32_t>(width)) +
                             be32(static_cast<std::uint32_t>(height)) +
                             std::string("\x08\x00\x00\x00\x00", 5);  // 8-bit grey, no interlace
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", packed) +
         chunk("IEND", "");
}

DecodedImage decode_png(const std::string& png) {
  if (!imaging::start_vips()) throw std::runtime_error("vips");
  VipsImage* img = nullptr;
  if (vips_pngload_buffer(const_cast<char*>(png.data()), png.size(), &img, nullptr))
    throw std::runtime_error(vips_error_buffer());
  DecodedImage d;
  d.width = vips_image_get_width(img);
  d.height = vips_image_get_height(img);
  d.bands = vips_image_get_bands(img);
  std::size_t size = 0;
  // Gives one block of memory in the same order that DecodedImage::at computes its index for. The
  // block belongs to the caller, hence the copy and the g_free.
  void* mem = vips_image_write_to_memory(img, &size);
  d.pixels.assign(static_cast<unsigned char*>(mem), static_cast<unsigned char*>(mem) + size);
  g_free(mem);
  g_object_unref(img);
  return d;
}

// Makes missing parent folders, so tests can write deep paths in one call. An existing file is
// replaced.
void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// A file that cannot be opened reads as an empty text, not as an error.
std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool mark_immutable(const std::filesystem::path& path, bool on) {
  // O_NONBLOCK keeps the open from hanging on a FIFO, and O_NOFOLLOW makes it fail on a link, so
  // the mark never lands on a link's target.
  const platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  int flags = 0;
  if (!fd || ::ioctl(fd.get(), FS_IOC_GETFLAGS, &flags) != 0) return false;
  // Setting replaces the whole set of flags, so the current ones are read first and only this bit
  // is changed.
  flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
  // Also false when the process lacks the privilege to change this mark, not only where the file
  // system has none.
  return ::ioctl(fd.get(), FS_IOC_SETFLAGS, &flags) == 0;
}

}  // namespace quarn::test
