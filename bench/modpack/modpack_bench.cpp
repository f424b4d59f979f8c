// Installs a generated Modrinth modpack (300 files of 1-4 MiB with real digests, 2,000 override
// files) from the loopback mirror through `quarn-invoke import_local_mrpack`, on a data folder
// whose game version is already installed, and prints in the same run:
//   - the wall time beside `curl --parallel --parallel-max 10` fetching the same files plus
//     `bsdtar -xf` of an archive of the overrides (ratio ours / theirs; target <= 1.2);
//   - the peak RSS of the installation (target: below 2 x the largest file + 64 MiB beyond the
//     overrides);
//   - the Deflate64 decoder's MiB/s next to zlib's inflate of the same data as plain deflate
//     (target >= 0.6 x zlib), both archives written by 7-Zip;
//   - the wall time and peak RSS of `install_modrinth_content` taking one catalogue file of
//     --content-mib MiB (512, the largest a catalogue file may be) into an instance: the file is
//     never held in memory, so the peak stays far below its size (0 skips it).
//
//   build/bench/modpack/bench_modpack [--files N] [--min-mib A] [--max-mib B] [--overrides N]
//                                     [--rounds R] [--decoder-mib M] [--content-mib C] [--work DIR]
//                                     [--invoke PATH]
// Each timed step starts with nothing unwritten on the machine (bench::settle_disk), so that the
// flush the launcher makes before it answers pays only for its own files.
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "archive/deflate64.h"
#include "archive/zip_reader.h"
#include "bench/support/cli.h"
#include "bench/support/figures.h"
#include "bench/support/mirror.h"
#include "bench/support/process.h"
#include "security/digest.h"
#include "support/https_fixture_server.h"
#include "support/invoke_tool.h"
#include "support/zip_builder.h"

namespace fs = std::filesystem;
using namespace quarn;
using bench::Clock;
using bench::read_file;
using bench::write_file;
using nlohmann::json;

namespace {

constexpr const char* kVersion = "bench-pack-1";
const std::vector<std::string> kHosts = {"cdn.modrinth.com", "piston-meta.mojang.com",
                                         "piston-data.mojang.com", "libraries.minecraft.net",
                                         "resources.download.minecraft.net"};

// The options, bound in this order to the members of Options.
constexpr const char* kUsage =
    "bench_modpack [--files N] [--min-mib A] [--max-mib B] [--overrides N] [--rounds R] [--decoder-mib M] "
    "[--content-mib C] [--work DIR] [--invoke PATH]";

struct Options {
  int files = 300, min_mib = 1, max_mib = 4;  // the pack's files and their sizes
  int overrides = 2000;
  int rounds = 1;
  int decoder_mib = 64;
  int content_mib = 512;
  bench::WorkDir work;  // --work, or a temporary folder
  std::string invoke = test::quarn_invoke_path().string();
};

// A small game version, installed once before the pack so that the pack's installation finds it.
void serve_version(bench::Mirror& m) {
  const json client = m.put_client(kVersion, m.random_bytes(1 << 20));
  m.publish_version(kVersion, client, json::array(), json{{"objects", json::object()}}.dump(),
                    "2025-01-01T00:00:00+00:00");
}

// Text-like data: words from a small vocabulary, so that it compresses about as a config or a
// class file does.
std::string wordy(std::size_t size) {
  static const char* words[] = {"minecraft", "bloque", "config", "true", "false", "render", "chunk",
                                "entity",    "0.75",   "mod",    "{",    "}",     "=",      "\n"};
  std::mt19937 rng(7);
  std::string out;
  out.reserve(size + 16);
  while (out.size() < size) {
    out += words[rng() % 14];
    out += ' ';
    if (rng() % 9 == 0) out += std::to_string(rng() % 100000);
  }
  out.resize(size);
  return out;
}

void bench_decoder(const Options& o) {
  const fs::path dir = o.work / "decoder";
  write_file(dir / "in" / "data.bin", wordy(std::size_t(o.decoder_mib) << 20));
  for (const char* method : {"Deflate64", "Deflate"}) {
    const std::string cmd = "cd '" + (dir / "in").string() + "' && 7zz a -tzip -mx=5 -mm=" + method + " '" +
                            (dir / (std::string(method) + ".zip")).string() + "' . >/dev/null";
    if (std::system(cmd.c_str()) != 0) {
      std::cerr << "7zz failed (is Debian's 7zip installed?)\n";
      std::exit(1);
    }
  }
  const auto entry_data = [](const std::string& zip_bytes) {
    auto zip = archive::ZipArchive::open(zip_bytes);
    const archive::ZipEntry& e = zip->entries()[0];
    const auto field = [&](std::size_t at) {
      return std::size_t(static_cast<unsigned char>(zip_bytes[at])) |
             std::size_t(static_cast<unsigned char>(zip_bytes[at + 1])) << 8;
    };
    const std::size_t at =
        e.local_header_offset + 30 + field(e.local_header_offset + 26) + field(e.local_header_offset + 28);
    return std::make_pair(zip_bytes.substr(at, e.compressed_size), e.size);
  };
  const auto [d64, size64] = entry_data(read_file(dir / "Deflate64.zip"));
  const auto [d, size] = entry_data(read_file(dir / "Deflate.zip"));
  const double mib = bench::mib(size);
  std::string out(1 << 16, '\0');

  double ours = 1e9;
  double theirs = 1e9;
  for (int r = 0; r < 3; ++r) {
    auto start = Clock::now();
    archive::Deflate64Decoder decoder(d64);
    std::uint64_t total = 0;
    for (;;) {
      auto n = decoder.read(out.data(), out.size());
      if (!n || *n == 0) break;
      total += *n;
    }
    ours = std::min(ours, bench::seconds_since(start));
    if (total != size64) std::cerr << "Deflate64 output " << total << " != " << size64 << "\n";

    start = Clock::now();
    z_stream z{};
    inflateInit2(&z, -15);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(d.data()));
    z.avail_in = static_cast<uInt>(d.size());
    int rc = Z_OK;
    while (rc == Z_OK) {
      z.next_out = reinterpret_cast<Bytef*>(out.data());
      z.avail_out = static_cast<uInt>(out.size());
      rc = inflate(&z, Z_NO_FLUSH);
    }
    inflateEnd(&z);
    theirs = std::min(theirs, bench::seconds_since(start));
  }
  std::cout << "decoder (" << o.decoder_mib << " MiB of text-like data, best of 3)\n"
            << "  Deflate64 (ours)  " << mib / ours << " MiB/s\n"
            << "  zlib inflate      " << mib / theirs << " MiB/s\n"
            << "  ratio             " << (mib / ours) / (mib / theirs) << "  (target >= 0.6)\n";
}

// The creation of an instance on `data`; answers its id.
std::string create_instance(const std::string& invoke, const fs::path& data,
                            const test::HttpsFixtureServer& server, const fs::path& log) {
  auto make = bench::invoke_args(invoke, data, server, kHosts);
  make.push_back("create_instance");
  make.push_back(json{{"payload", {{"name", "Juego"}, {"version", kVersion}, {"loader", "Vanilla"}}}}.dump());
  bench::run(make, log);
  std::string created = read_file(log);
  while (!created.empty() && created.back() == '\n') created.pop_back();
  return json::parse(created.substr(created.rfind('\n') + 1)).value("id", "");
}

// One resource pack of --content-mib MiB in the Modrinth catalogue, installed into a new instance.
void bench_content_file(const Options& o, test::HttpsFixtureServer& server) {
  const std::string project = "BIGPACK1";
  const std::string version = "VBIGPAK1";
  const std::string file_path = "/data/" + project + "/versions/" + version + "/big.zip";
  const std::uint64_t size = std::uint64_t(o.content_mib) << 20;

  // Written and hashed a piece at a time: the benchmark holds no more of it than the installation may.
  const fs::path file = o.work / "mirror" / "content" / "big.zip";
  fs::create_directories(file.parent_path());
  security::Hasher sha512(security::Hasher::Algorithm::Sha512);
  security::Hasher sha1(security::Hasher::Algorithm::Sha1);
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    std::mt19937_64 rng(512);
    std::string piece(1 << 20, '\0');
    for (std::uint64_t left = size; left > 0;) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, piece.size()));
      bench::fill_random(piece.data(), n, rng);
      const std::string_view bytes(piece.data(), n);
      out.write(bytes.data(), static_cast<std::streamsize>(n));
      sha512.update(bytes);
      sha1.update(bytes);
      left -= n;
    }
  }
  bench::serve_file(server, "cdn.modrinth.com", file_path, file);
  const json record = {{"id", version},
                       {"project_id", project},
                       {"name", "Grande"},
                       {"version_number", "1.0.0"},
                       {"game_versions", {kVersion}},
                       {"loaders", {"minecraft"}},
                       {"dependencies", json::array()},
                       {"files",
                        {{{"url", "https://cdn.modrinth.com" + file_path},
                          {"filename", "big.zip"},
                          {"primary", true},
                          {"hashes", {{"sha512", sha512.hex_digest()}, {"sha1", sha1.hex_digest()}}}}}}};
  server.add("/v2/project/" + project,
             test::FixtureResponse::json(
                 json{{"id", project}, {"title", "Grande"}, {"project_type", "resourcepack"}}.dump()),
             "", "api.modrinth.com");
  server.add("/v2/project/" + project + "/version", test::FixtureResponse::json(json::array({record}).dump()),
             "", "api.modrinth.com");

  const std::string& invoke = o.invoke;
  const fs::path data = o.work / "data-content";
  fs::remove_all(data);
  const std::string id = create_instance(invoke, data, server, o.work / "create-content.log");
  auto args = bench::invoke_args(invoke, data, server, {"api.modrinth.com", "cdn.modrinth.com"});
  args.push_back("install_modrinth_content");
  args.push_back(json{
      {"request", {{"projectId", project}, {"instanceId", id}, {"version", kVersion}, {"loader", "vanilla"}}}}
                     .dump());
  bench::settle_disk();
  const bench::ChildRun run = bench::run(args, o.work / "content.log");
  const fs::path installed = data / "instances" / id / "resourcepacks" / "big.zip";
  std::error_code ec;
  if (fs::file_size(installed, ec) != size || ec) std::cerr << "the content file was not installed whole\n";
  std::cout << "content file (" << o.content_mib << " MiB, from the Modrinth catalogue into an instance)\n"
            << "  install_modrinth_content  " << run.seconds << " s  " << bench::mib(size) / run.seconds
            << " MiB/s\n"
            << "  peak RSS                  " << double(run.peak_rss_kib) / 1024.0 << " MiB  (the file is "
            << o.content_mib << " MiB; it must never be held in memory)\n";
  fs::remove(file);
  fs::remove_all(data);
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  bench::parse_command_line(kUsage, argc, argv, o.files, o.min_mib, o.max_mib, o.overrides, o.rounds,
                            o.decoder_mib, o.content_mib, o.work, o.invoke);
  std::cout << std::fixed << std::setprecision(3);

  test::HttpsFixtureServer server;
  bench::Mirror mirror(server, o.work / "mirror", 20250101);
  serve_version(mirror);

  // The pack's files on the CDN and its index.
  json files = json::array();
  std::uint64_t total = 0;
  std::uint64_t largest = 0;
  std::vector<std::string> paths;
  for (int i = 0; i < o.files; ++i) {
    const std::uint64_t size = mirror.between(std::uint64_t(o.min_mib) << 20, std::uint64_t(o.max_mib) << 20);
    const std::string bytes = mirror.random_bytes(size);
    const std::string path = "/data/bench/mod" + std::to_string(i) + ".jar";
    const std::string sha1 = mirror.put("cdn.modrinth.com", path, bytes);
    paths.push_back(path);
    total += size;
    largest = std::max(largest, size);
    files.push_back({{"path", "mods/mod" + std::to_string(i) + ".jar"},
                     {"hashes", {{"sha512", security::sha512_hex(bytes)}, {"sha1", sha1}}},
                     {"downloads", {"https://cdn.modrinth.com" + path}},
                     {"fileSize", size}});
  }
  const json index = {{"formatVersion", 1},
                      {"game", "minecraft"},
                      {"name", "Bench"},
                      {"files", files},
                      {"dependencies", {{"minecraft", kVersion}}}};
  std::vector<test::ZipItem> items = {test::ZipItem::stored("modrinth.index.json", index.dump())};
  std::vector<test::ZipItem> overrides_only;
  std::uint64_t override_bytes = 0;
  for (int i = 0; i < o.overrides; ++i) {
    const std::string bytes = wordy(mirror.between(1024, 8192));
    override_bytes += bytes.size();
    std::string name = "config/c" + std::to_string(i % 40) + "/f" + std::to_string(i) + ".toml";
    items.push_back(test::ZipItem::stored("overrides/" + name, bytes));
    overrides_only.push_back(test::ZipItem::stored(name, bytes));
  }
  const fs::path pack = o.work / "bench.mrpack";
  write_file(pack, test::build_zip(items));
  const fs::path overrides_zip = o.work / "overrides.zip";
  write_file(overrides_zip, test::build_zip(overrides_only));
  const double mib = bench::mib(total);
  std::cout << "pack: " << o.files << " files, " << mib << " MiB (" << o.min_mib << "-" << o.max_mib
            << " MiB each, largest " << bench::mib(largest) << " MiB), " << o.overrides << " override files ("
            << double(override_bytes) / 1024.0 << " KiB)\n";

  const std::string& invoke = o.invoke;
  for (int round = 1; round <= o.rounds; ++round) {
    const fs::path data = o.work / ("data-" + std::to_string(round));
    fs::remove_all(data);
    // The game version installed beforehand, into an instance of its own.
    const std::string id = create_instance(invoke, data, server, o.work / "create.log");
    auto pre = bench::invoke_args(invoke, data, server, kHosts);
    pre.push_back("install_minecraft_instance");
    pre.push_back(bench::vanilla_install_args(id, kVersion));
    bench::run(pre, o.work / "pre.log");

    bench::settle_disk();
    auto args = bench::invoke_args(invoke, data, server, kHosts);
    args.push_back("import_local_mrpack");
    args.push_back(json{{"mrpackPath", pack.string()}, {"javaPath", nullptr}}.dump());
    const bench::ChildRun ours = bench::run(args, o.work / "import.log");

    // The same work by the tools: every file fetched ten at a time, the overrides unpacked.
    const fs::path out = o.work / "curl-out";
    fs::remove_all(out);
    fs::create_directories(out / "overrides");
    bench::settle_disk();
    std::vector<bench::Fetch> fetches;
    for (const auto& p : paths) fetches.push_back({"https://cdn.modrinth.com" + p, out / p.substr(1)});
    const bench::ChildRun curl =
        bench::curl_parallel(server, {"cdn.modrinth.com"}, fetches, 10, /*http1_1=*/false, o.work / "curl.rc",
                             o.work / "curl.log");
    const bench::ChildRun tar = bench::run(
        {"bsdtar", "-xf", overrides_zip.string(), "-C", (out / "overrides").string()}, o.work / "bsdtar.log");
    const double theirs = curl.seconds + tar.seconds;
    const double budget = 2.0 * double(largest) / 1024.0 + 64.0 * 1024.0 + double(override_bytes) / 1024.0;
    std::cout << "round " << round << "\n"
              << "  import_local_mrpack   " << ours.seconds << " s  " << mib / ours.seconds << " MiB/s\n"
              << "  curl + bsdtar         " << theirs << " s  (curl " << curl.seconds << " s, bsdtar "
              << tar.seconds << " s)\n"
              << "  ratio                 " << ours.seconds / theirs << "  (target <= 1.2)\n"
              << "  peak RSS              " << double(ours.peak_rss_kib) / 1024.0 << " MiB  (target below "
              << budget / 1024.0 << " MiB)\n";
  }
  bench_decoder(o);
  if (o.content_mib > 0) bench_content_file(o, server);
  return 0;
}
