// Codes pictures of many shapes into instance icons and prints the time each took, so that the
// cost of any aspect (tall and wide strips up to and beyond the side limit, large photos) can be
// seen at a glance. The pictures are made here as compressed PNGs of a grey ramp.
//
//   build/bench/icons/bench_icons [--rounds R] [--only WIDTHxHEIGHT]

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/support/cli.h"
#include "bench/support/figures.h"
#include "bench/support/pictures.h"
#include "imaging/vips.h"
#include "instances/icons.h"

using namespace quarn;

namespace {

struct Shape {
  int width;
  int height;
  int bands;
};

// A PNG of the given size whose pixels are a ramp along the longer side.
std::string make_png(const Shape& s) {
  VipsImage* ramp = nullptr;
  VipsImage* cast = nullptr;
  VipsImage* joined = nullptr;
  if (vips_xyz(&ramp, s.width, s.height, nullptr)) return {};
  VipsImage* band = nullptr;
  vips_extract_band(ramp, &band, s.width >= s.height ? 0 : 1, nullptr);
  g_object_unref(ramp);
  if (vips_cast_uchar(band, &cast, nullptr)) return {};
  g_object_unref(band);
  if (s.bands > 1) {
    std::vector<VipsImage*> copies(static_cast<std::size_t>(s.bands), cast);
    vips_bandjoin(copies.data(), &joined, s.bands, nullptr);
    g_object_unref(cast);
  } else {
    joined = cast;
  }
  std::string png = bench::png_bytes(joined, 9);
  g_object_unref(joined);
  return png;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 3;
  std::string only;
  bench::parse_command_line("bench_icons [--rounds R] [--only WIDTHxHEIGHT]", argc, argv, rounds, only);
  rounds = std::max(1, rounds);
  if (!imaging::start_vips()) return 1;

  const std::vector<Shape> shapes = {
      {1, 65'535, 1},    {1, 1'000'000, 1}, {1, 2'000'000, 1}, {1, 4'000'000, 1}, {127, 65'535, 4},
      {128, 65'535, 3},  {300, 65'535, 3},  {65'535, 1, 1},    {65'535, 127, 4},  {65'535, 300, 3},
      {4'000, 3'000, 3}, {7'000, 7'000, 3}, {64, 64, 4},
  };
  std::printf("%-16s %10s %12s %10s  %s\n", "picture", "PNG bytes", "median ms", "max ms", "result");
  for (const Shape& shape : shapes) {
    const std::string name = std::to_string(shape.width) + "x" + std::to_string(shape.height);
    if (!only.empty() && name != only) continue;
    const std::string png = make_png(shape);
    if (png.empty()) {
      std::printf("%dx%d: could not be made\n", shape.width, shape.height);
      continue;
    }
    std::vector<double> times;
    std::string outcome;
    for (int r = 0; r < rounds; ++r) {
      const auto start = bench::Clock::now();
      auto icon = instances::encode_instance_icon(png);
      times.push_back(bench::milliseconds_since(start));
      outcome = icon.ok() ? "icon of " + std::to_string(icon->size()) + " bytes" : icon.error();
    }
    const bench::Spread took = bench::spread(times);
    std::printf("%-16s %10zu %12.1f %10.1f  %s\n", name.c_str(), png.size(), took.median, took.max,
                outcome.c_str());
  }
  return 0;
}
