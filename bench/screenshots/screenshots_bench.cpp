// Times `list_screenshots` over generated 1920x1080 PNG screenshots spread over several instances,
// through the real dispatcher up to the answer's JSON text, and in the same run
// `vipsthumbnail` making the same thumbnails (fit in 640x360, JPEG quality 82) from the same files
// with `xargs -P $(nproc)`. Prints both times and their ratio (ours / vipsthumbnail; 1.0 means as
// fast). vipsthumbnail runs twice per round, one file per process and in batches, each process on
// one libvips thread, and the faster of the two counts.
//
// With --bombs N, it then lists a data folder of N interlaced 20000x20000 grey PNGs (about 390 KB
// each, 400 MB of pixels each once decoded) through `quarn-invoke list_screenshots` and prints the
// peak resident size of that process: the decoding memory of a whole listing is bounded, so it
// stays near what one such picture costs, not N times that.
//
//   build/bench/screenshots/bench_screenshots [--pictures 300] [--instances 6] [--rounds 3] [--bombs 0]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <zlib.h>

#include "bench/support/cli.h"
#include "bench/support/figures.h"
#include "bench/support/pictures.h"
#include "bench/support/process.h"
#include "imaging/vips.h"
#include "support/command_harness.h"
#include "support/event_recorder.h"
#include "support/invoke_tool.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using namespace quarn;
using bench::Clock;
using bench::seconds_since;

namespace {

// A picture with the texture of a game screenshot: smooth gradients under fine noise, so that it
// compresses to a few megabytes as real ones do. `seed` varies it.
std::string make_screenshot(int seed) {
  VipsImage *xyz = nullptr, *noise = nullptr, *mixed = nullptr, *rgb = nullptr, *out = nullptr;
  vips_xyz(&xyz, 1920, 1080, nullptr);
  vips_gaussnoise(&noise, 1920, 1080, "sigma", 2.0 + 0.5 * seed, "mean", 0.0, nullptr);
  VipsImage* bands[3];
  for (int b = 0; b < 3; ++b) {
    VipsImage* component = nullptr;
    vips_extract_band(xyz, &component, b % 2, nullptr);
    VipsImage* scaled = nullptr;
    const double a = 0.05 + 0.03 * ((b + seed) % 4), c = 40.0 * ((b + 2 * seed) % 5);
    vips_linear1(component, &scaled, a, c, nullptr);
    vips_add(scaled, noise, &bands[b], nullptr);
    g_object_unref(component);
    g_object_unref(scaled);
  }
  vips_bandjoin(bands, &mixed, 3, nullptr);
  for (auto* b : bands) g_object_unref(b);
  vips_cast_uchar(mixed, &rgb, nullptr);
  vips_copy(rgb, &out, "interpretation", VIPS_INTERPRETATION_sRGB, nullptr);
  std::string png = bench::png_bytes(out, 6);
  for (auto* image : {xyz, noise, mixed, rgb, out}) g_object_unref(image);
  return png;
}

// Seconds the gallery command takes, answer serialised as the page receives it.
double time_listing(const fs::path& data_dir, std::size_t expected) {
  test::EventRecorder app(data_dir);
  test::CommandHarness commands;

  const auto start = Clock::now();
  auto [ok, value] = commands.call(app, "list_screenshots", nlohmann::json::object());
  if (!ok || !value.is_array() || value.size() != expected) {
    std::cerr << "list_screenshots answered " << value.dump().substr(0, 200) << "\n";
    std::exit(1);
  }
  const std::string text = value.dump();
  const double took = seconds_since(start);
  commands.runner.wait_idle();
  static bool told = false;
  if (!told) {
    std::printf("answer: %zu entries, %.1f MiB of JSON\n", expected, bench::mib(text.size()));
    told = true;
  }
  return took;
}

// Seconds vipsthumbnail takes over every picture, `per_process` files per process.
double time_vipsthumbnail(const fs::path& data_dir, const fs::path& out, int per_process) {
  fs::remove_all(out);
  fs::create_directories(out);
  // Each process on one thread: the processes side by side use the cores, as our workers do, and
  // do not get in each other's way.
  const std::string command =
      "find '" + (data_dir / "instances").string() +
      "' -name '*.png' -print0 | xargs -0 -P \"$(nproc)\" -n " + std::to_string(per_process) +
      " env VIPS_CONCURRENCY=1 vipsthumbnail --size 640x360 -o '" + out.string() + "/%s.jpg[Q=82,strip]'";
  const auto start = Clock::now();
  const int status = std::system(command.c_str());
  const double took = seconds_since(start);
  if (status != 0) {
    std::cerr << "vipsthumbnail failed (status " << status << ")\n";
    std::exit(1);
  }
  return took;
}

void put_be32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(v >> shift));
}

void put_chunk(std::string& out, const char* type, const std::string& data) {
  put_be32(out, static_cast<std::uint32_t>(data.size()));
  const std::string body = type + data;
  out += body;
  put_be32(out, static_cast<std::uint32_t>(
                    crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

// An interlaced 8-bit grey PNG of side x side black pixels, written directly: every byte of the
// seven passes' rows (filter bytes included) is zero, so the data is a zlib stream of zeros,
// compressed a piece at a time.
std::string interlaced_black_png(std::uint32_t side) {
  static constexpr std::uint32_t kStart[7][2] = {{0, 0}, {4, 0}, {0, 4}, {2, 0}, {0, 2}, {1, 0}, {0, 1}};
  static constexpr std::uint32_t kStep[7][2] = {{8, 8}, {8, 8}, {4, 8}, {4, 4}, {2, 4}, {2, 2}, {1, 2}};
  std::uint64_t raw = 0;
  for (int p = 0; p < 7; ++p) {
    const std::uint64_t columns =
        side > kStart[p][0] ? (side - kStart[p][0] + kStep[p][0] - 1) / kStep[p][0] : 0;
    const std::uint64_t rows =
        side > kStart[p][1] ? (side - kStart[p][1] + kStep[p][1] - 1) / kStep[p][1] : 0;
    if (columns > 0) raw += rows * (1 + columns);
  }
  z_stream z{};
  deflateInit(&z, 9);
  const std::string zeros(1 << 20, '\0');
  std::string packed;
  char out[1 << 16];
  for (std::uint64_t left = raw; left > 0 || z.avail_in > 0;) {
    if (z.avail_in == 0) {
      const auto piece = static_cast<uInt>(std::min<std::uint64_t>(left, zeros.size()));
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
      z.avail_in = piece;
      left -= piece;
    }
    z.next_out = reinterpret_cast<Bytef*>(out);
    z.avail_out = sizeof out;
    deflate(&z, left == 0 ? Z_FINISH : Z_NO_FLUSH);
    packed.append(out, sizeof out - z.avail_out);
  }
  for (int rc = Z_OK; rc != Z_STREAM_END;) {
    z.next_out = reinterpret_cast<Bytef*>(out);
    z.avail_out = sizeof out;
    rc = deflate(&z, Z_FINISH);
    packed.append(out, sizeof out - z.avail_out);
  }
  deflateEnd(&z);
  std::string header;
  put_be32(header, side);
  put_be32(header, side);
  header += std::string("\x08\x00\x00\x00\x01", 5);  // 8-bit grey, Adam7
  std::string png("\x89PNG\r\n\x1a\n", 8);
  put_chunk(png, "IHDR", header);
  put_chunk(png, "IDAT", packed);
  put_chunk(png, "IEND", "");
  return png;
}

// Lists `count` picture bombs through quarn-invoke and prints its time and peak resident size.
void measure_bombs(int count) {
  test::TempDir data;
  const auto made = Clock::now();
  const std::string bomb = interlaced_black_png(20000);
  const fs::path shots = data.path() / "instances" / "00000000-0000-4000-8000-00000000b0b0" / "screenshots";
  fs::create_directories(shots);
  for (int n = 0; n < count; ++n)
    std::ofstream(shots / ("bomb-" + std::to_string(n) + ".png"), std::ios::binary) << bomb;
  std::printf("\n%d interlaced 20000x20000 grey PNGs of %.0f KiB each (made in %.1f s)\n", count,
              static_cast<double>(bomb.size()) / 1024.0, seconds_since(made));
  const fs::path log = data.path() / "invoke.log";
  const bench::ChildRun run = bench::run(
      {test::quarn_invoke_path().string(), "--data-dir", data.path().string(), "list_screenshots", "{}"},
      log);
  // The answer is the line that holds the array; the others are lines of standard error.
  std::size_t listed = 0;
  std::ifstream lines(log);
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with("[")) listed = nlohmann::json::parse(line).size();
  std::printf("quarn-invoke list_screenshots: %.1f s, %zu thumbnails, peak RSS %.0f MiB\n", run.seconds,
              listed, static_cast<double>(run.peak_rss_kib) / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
  int pictures = 300, instance_count = 6, rounds = 3, bombs = 0;
  constexpr const char* kUsage = "bench_screenshots [--pictures N] [--instances N] [--rounds N] [--bombs N]";
  bench::parse_command_line(kUsage, argc, argv, pictures, instance_count, rounds, bombs);
  if (pictures < 1 || instance_count < 1 || rounds < 1 || bombs < 0) {
    bench::print_usage(kUsage);
    return 2;
  }
  if (std::system("command -v vipsthumbnail >/dev/null") != 0) {
    std::cerr
        << "vipsthumbnail is missing (Debian package libvips-tools; scripts/install-deps installs it)\n";
    return 1;
  }
  if (!quarn::imaging::start_vips()) return 1;

  test::TempDir data;
  const auto made = Clock::now();
  std::vector<std::string> originals(static_cast<std::size_t>(instance_count));
  {
    std::vector<std::jthread> makers;
    for (int k = 0; k < instance_count; ++k)
      makers.emplace_back([&originals, k] { originals[static_cast<std::size_t>(k)] = make_screenshot(k); });
  }
  std::uint64_t total_bytes = 0;
  for (int n = 0; n < pictures; ++n) {
    const int k = n % instance_count;
    char id[37];
    std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", k);
    const fs::path folder = data.path() / "instances" / id;
    if (n < instance_count) {
      fs::create_directories(folder / "screenshots");
      std::ofstream(folder / "instance.json") << R"({"name":"Instancia )" << k << R"("})";
    }
    char name[64];
    std::snprintf(name, sizeof name, "2024-05-%02d_12.%02d.%02d.png", 1 + n % 28, n / 60 % 60, n % 60);
    std::ofstream(folder / "screenshots" / name, std::ios::binary) << originals[static_cast<std::size_t>(k)];
    total_bytes += originals[static_cast<std::size_t>(k)].size();
  }
  std::printf("%d pictures of 1920x1080 in %d instances, %.1f MiB of PNG (made in %.1f s), %u cores\n",
              pictures, instance_count, bench::mib(total_bytes), seconds_since(made),
              std::thread::hardware_concurrency());

  const fs::path thumbs = data.path() / "vipsthumbnail-out";
  const int batch =
      std::max(1, pictures / static_cast<int>(4 * std::max(1u, std::thread::hardware_concurrency())));
  // One unmeasured pass of each warms the page cache and the libraries.
  time_listing(data.path(), static_cast<std::size_t>(pictures));
  time_vipsthumbnail(data.path(), thumbs, batch);

  double best_ours = 1e9, best_single = 1e9, best_batched = 1e9;
  for (int r = 0; r < rounds; ++r) {
    const double ours = time_listing(data.path(), static_cast<std::size_t>(pictures));
    const double single = time_vipsthumbnail(data.path(), thumbs, 1);
    const double batched = time_vipsthumbnail(data.path(), thumbs, batch);
    std::printf("round %d: list_screenshots %.3f s | vipsthumbnail -n 1 %.3f s, -n %d %.3f s\n", r + 1, ours,
                single, batch, batched);
    best_ours = std::min(best_ours, ours);
    best_single = std::min(best_single, single);
    best_batched = std::min(best_batched, batched);
  }
  const double theirs = std::min(best_single, best_batched);
  std::printf("best: list_screenshots %.3f s (%.1f pictures/s) | vipsthumbnail %.3f s (%.1f pictures/s)\n",
              best_ours, pictures / best_ours, theirs, pictures / theirs);
  std::printf("ratio (list_screenshots / vipsthumbnail): %.2f (target <= 1.0)\n", best_ours / theirs);
  if (bombs > 0) measure_bombs(bombs);
  return 0;
}
