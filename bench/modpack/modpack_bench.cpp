// Installs a generated Modrinth modpack (300 files of 1-4 MiB with real digests, 2,000 override
// files) from the loopback mirror through `quarn-invoke import_local_mrpack`, on a data folder
// whose game version is already installed, and prints in the same run:
//   - the wall time beside `curl --parallel --parallel-max 10` fetching the same files plus
//     `bsdtar -xf` of an archive of the overrides (ratio ours / theirs; target <= 1.2);
//   - the peak RSS of the installation (target: below 2 x the largest file + 64 MiB beyond the
//     overrides);
//   - the Deflate64 decoder's MiB/s next to zlib's inflate of the same data as plain deflate
//     (target >= 0.6 x zlib), both archives written by 7-Zip.
//
//   build/bench/modpack/bench_modpack [--files N] [--min-mib A] [--max-mib B] [--overrides N]
//                                     [--rounds R] [--decoder-mib M] [--work DIR]
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <zlib.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "archive/deflate64.h"
#include "archive/zip_reader.h"
#include "platform/uuid.h"
#include "security/digest.h"
#include "support/https_fixture_server.h"
#include "support/zip_builder.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace quarn;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

namespace {

constexpr const char* kVersion = "bench-pack-1";
const std::vector<std::string> kHosts = {"cdn.modrinth.com", "piston-meta.mojang.com",
                                         "piston-data.mojang.com", "libraries.minecraft.net",
                                         "resources.download.minecraft.net"};

struct Options {
  int files = 300;
  int min_mib = 1;
  int max_mib = 4;
  int overrides = 2000;
  int rounds = 1;
  int decoder_mib = 64;
  fs::path work;
};

struct Outcome {
  double seconds = 0;
  long peak_rss_kib = 0;
};

Outcome run(const std::vector<std::string>& args, const fs::path& log) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  const auto start = Clock::now();
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    std::cerr << "cannot run " << args[0] << ": " << std::strerror(rc) << "\n";
    std::exit(1);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  Outcome out{std::chrono::duration<double>(Clock::now() - start).count(), usage.ru_maxrss};
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::cerr << args[0] << " failed (status " << status << "); see " << log << "\n";
    std::exit(1);
  }
  return out;
}

class Mirror {
 public:
  Mirror(test::HttpsFixtureServer& server, fs::path root) : server_(server), root_(std::move(root)) {}

  void put(const std::string& host, const std::string& path, const std::string& bytes) {
    const fs::path file = root_ / host / path.substr(1);
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    test::FixtureResponse r;
    r.file = file;
    server_.add(path, r, "", host);
  }
  std::string random_bytes(std::uint64_t size) {
    std::string data(size, '\0');
    for (std::size_t at = 0; at < size; at += 8) {
      const std::uint64_t word = rng_();
      std::memcpy(data.data() + at, &word, std::min<std::size_t>(8, size - at));
    }
    return data;
  }
  std::uint64_t between(std::uint64_t lo, std::uint64_t hi) {
    return std::uniform_int_distribution<std::uint64_t>(lo, hi)(rng_);
  }

 private:
  test::HttpsFixtureServer& server_;
  fs::path root_;
  std::mt19937_64 rng_{20250101};
};

// A small game version, installed once before the pack so that the pack's installation finds it.
void serve_version(Mirror& m) {
  const std::string client = m.random_bytes(1 << 20);
  const std::string client_sha1 = security::sha1_hex(client);
  const std::string client_path = "/v1/objects/" + client_sha1 + "/client.jar";
  m.put("piston-data.mojang.com", client_path, client);
  const std::string index = json{{"objects", json::object()}}.dump();
  const std::string index_sha1 = security::sha1_hex(index);
  const std::string index_path = "/v1/packages/" + index_sha1 + "/bench.json";
  m.put("piston-meta.mojang.com", index_path, index);
  const json profile = {
      {"id", kVersion},
      {"mainClass", "net.minecraft.client.main.Main"},
      {"downloads",
       {{"client", {{"url", "https://piston-data.mojang.com" + client_path}, {"sha1", client_sha1}}}}},
      {"assetIndex",
       {{"id", "bench"}, {"url", "https://piston-meta.mojang.com" + index_path}, {"sha1", index_sha1}}},
      {"libraries", json::array()}};
  const std::string text = profile.dump();
  const std::string sha1 = security::sha1_hex(text);
  const std::string path = "/v1/packages/" + sha1 + "/" + kVersion + ".json";
  m.put("piston-meta.mojang.com", path, text);
  const json manifest = {{"latest", {{"release", kVersion}}},
                         {"versions",
                          {{{"id", kVersion},
                            {"type", "release"},
                            {"url", "https://piston-meta.mojang.com" + path},
                            {"releaseTime", "2025-01-01T00:00:00+00:00"},
                            {"sha1", sha1}}}}};
  m.put("piston-meta.mojang.com", "/mc/game/version_manifest_v2.json", manifest.dump());
}

std::vector<std::string> invoke_args(const std::string& invoke, const test::HttpsFixtureServer& server,
                                     const fs::path& data) {
  std::vector<std::string> args = {invoke, "--data-dir", data.string(), "--ca-file",
                                   server.ca_file().string()};
  for (const auto& host : kHosts) {
    args.push_back("--connect-to");
    args.push_back(server.connect_to(host));
  }
  return args;
}

void write_file(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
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
  const auto [d64, size64] = entry_data(slurp(dir / "Deflate64.zip"));
  const auto [d, size] = entry_data(slurp(dir / "Deflate.zip"));
  const double mib = double(size) / (1024.0 * 1024.0);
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
    ours = std::min(ours, std::chrono::duration<double>(Clock::now() - start).count());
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
    theirs = std::min(theirs, std::chrono::duration<double>(Clock::now() - start).count());
  }
  std::cout << "decoder (" << o.decoder_mib << " MiB of text-like data, best of 3)\n"
            << "  Deflate64 (ours)  " << mib / ours << " MiB/s\n"
            << "  zlib inflate      " << mib / theirs << " MiB/s\n"
            << "  ratio             " << (mib / ours) / (mib / theirs) << "  (target >= 0.6)\n";
}

int usage() {
  std::cerr << "usage: bench_modpack [--files N] [--min-mib A] [--max-mib B] [--overrides N] [--rounds R] "
               "[--decoder-mib M] [--work DIR]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 >= argc) return usage();
    const std::string v = argv[++i];
    if (a == "--files")
      o.files = std::stoi(v);
    else if (a == "--min-mib")
      o.min_mib = std::stoi(v);
    else if (a == "--max-mib")
      o.max_mib = std::stoi(v);
    else if (a == "--overrides")
      o.overrides = std::stoi(v);
    else if (a == "--rounds")
      o.rounds = std::stoi(v);
    else if (a == "--decoder-mib")
      o.decoder_mib = std::stoi(v);
    else if (a == "--work")
      o.work = v;
    else
      return usage();
  }
  const bool own_work = o.work.empty();
  if (own_work) o.work = fs::temp_directory_path() / ("quarn-bench-modpack-" + platform::new_uuid_v4());
  fs::create_directories(o.work);
  std::cout << std::fixed << std::setprecision(3);

  test::HttpsFixtureServer server;
  Mirror mirror(server, o.work / "mirror");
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
    mirror.put("cdn.modrinth.com", path, bytes);
    paths.push_back(path);
    total += size;
    largest = std::max(largest, size);
    files.push_back(
        {{"path", "mods/mod" + std::to_string(i) + ".jar"},
         {"hashes", {{"sha512", security::sha512_hex(bytes)}, {"sha1", security::sha1_hex(bytes)}}},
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
  const double mib = double(total) / (1024.0 * 1024.0);
  std::cout << "pack: " << o.files << " files, " << mib << " MiB (" << o.min_mib << "-" << o.max_mib
            << " MiB each, largest " << double(largest) / (1024.0 * 1024.0) << " MiB), " << o.overrides
            << " override files (" << double(override_bytes) / 1024.0 << " KiB)\n";

  for (int round = 1; round <= o.rounds; ++round) {
    const fs::path data = o.work / ("data-" + std::to_string(round));
    fs::remove_all(data);
    // The game version installed beforehand, into an instance of its own.
    auto make = invoke_args(QUARN_INVOKE_PATH, server, data);
    make.push_back("create_instance");
    make.push_back(
        json{{"payload", {{"name", "Juego"}, {"version", kVersion}, {"loader", "Vanilla"}}}}.dump());
    run(make, o.work / "create.log");
    std::string created = slurp(o.work / "create.log");
    while (!created.empty() && created.back() == '\n') created.pop_back();
    const std::string id = json::parse(created.substr(created.rfind('\n') + 1)).value("id", "");
    auto pre = invoke_args(QUARN_INVOKE_PATH, server, data);
    pre.push_back("install_minecraft_instance");
    pre.push_back(json{
        {"instanceId", id},
        {"mcVersion", kVersion},
        {"loader", "Vanilla"},
        {"loaderVersion", nullptr},
        {"javaPath",
         nullptr}}.dump());
    run(pre, o.work / "pre.log");

    auto args = invoke_args(QUARN_INVOKE_PATH, server, data);
    args.push_back("import_local_mrpack");
    args.push_back(json{{"mrpackPath", pack.string()}, {"javaPath", nullptr}}.dump());
    const Outcome ours = run(args, o.work / "import.log");

    // The same work by the tools: every file fetched ten at a time, the overrides unpacked.
    const fs::path out = o.work / "curl-out";
    fs::remove_all(out);
    fs::create_directories(out / "overrides");
    const fs::path config = o.work / "curl.rc";
    {
      std::ofstream cfg(config);
      for (const auto& p : paths)
        cfg << "url = \"https://cdn.modrinth.com" << p << "\"\noutput = \"" << (out / p.substr(1)).string()
            << "\"\n";
    }
    const Outcome curl =
        run({"curl", "--no-progress-meter", "--show-error", "--fail", "--create-dirs", "--parallel",
             "--parallel-max", "10", "--cacert", server.ca_file().string(), "--connect-to",
             server.connect_to("cdn.modrinth.com"), "--config", config.string()},
            o.work / "curl.log");
    const Outcome tar = run({"bsdtar", "-xf", overrides_zip.string(), "-C", (out / "overrides").string()},
                            o.work / "bsdtar.log");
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
  if (own_work) fs::remove_all(o.work);
  return 0;
}
