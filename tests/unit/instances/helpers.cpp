#include "helpers.h"

#include <vips/vips.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace quarn::test {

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
  if (VIPS_INIT("instances-tests")) throw std::runtime_error("vips");
  std::vector<unsigned char> data(static_cast<std::size_t>(width) * height * bands);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int b = 0; b < bands; ++b)
        data[(static_cast<std::size_t>(y) * width + x) * bands + b] =
            static_cast<unsigned char>(pixel(x, y, b));
  VipsImage* img =
      vips_image_new_from_memory_copy(data.data(), data.size(), width, height, bands, VIPS_FORMAT_UCHAR);
  VipsImage* typed = nullptr;
  VipsInterpretation interp = bands >= 3 ? VIPS_INTERPRETATION_sRGB : VIPS_INTERPRETATION_B_W;
  vips_copy(img, &typed, "interpretation", interp, nullptr);
  g_object_unref(img);
  void* buf = nullptr;
  std::size_t len = 0;
  int r = format == "png"    ? vips_pngsave_buffer(typed, &buf, &len, nullptr)
          : format == "jpeg" ? vips_jpegsave_buffer(typed, &buf, &len, "Q", 95, nullptr)
                             : vips_webpsave_buffer(typed, &buf, &len, "lossless", TRUE, nullptr);
  g_object_unref(typed);
  if (r) throw std::runtime_error(vips_error_buffer());
  std::string out(static_cast<char*>(buf), len);
  g_free(buf);
  return out;
}

DecodedImage decode_png(const std::string& png) {
  if (VIPS_INIT("instances-tests")) throw std::runtime_error("vips");
  VipsImage* img = nullptr;
  if (vips_pngload_buffer(const_cast<char*>(png.data()), png.size(), &img, nullptr))
    throw std::runtime_error(vips_error_buffer());
  DecodedImage d;
  d.width = vips_image_get_width(img);
  d.height = vips_image_get_height(img);
  d.bands = vips_image_get_bands(img);
  std::size_t size = 0;
  void* mem = vips_image_write_to_memory(img, &size);
  d.pixels.assign(static_cast<unsigned char*>(mem), static_cast<unsigned char*>(mem) + size);
  g_free(mem);
  g_object_unref(img);
  return d;
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace quarn::test
