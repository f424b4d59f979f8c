// Builds a loopback mirror of a full-size synthetic game version (thousands of small asset
// objects, dozens of libraries, a large client jar, all with real SHA-1s), installs it once cold
// and once warm through quarn-invoke, and prints the times beside those of
// `curl --parallel --parallel-max 12` fetching the same files and `sha1sum` reading them.
// Ratios are ours / theirs: 1.0 means as fast.
//
//   build-*/bench/install/bench_install [--assets N] [--libraries N] [--client-mib M]
//                                       [--rounds R] [--work DIR] [--invoke PATH]
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/uuid.h"
#include "security/digest.h"
#include "support/https_fixture_server.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace quarn;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kVersion = "bench-1";
const std::vector<std::string> kHosts = {"piston-meta.mojang.com", "piston-data.mojang.com",
                                         "libraries.minecraft.net", "resources.download.minecraft.net"};

struct Options {
  int assets = 3500;
  int assets_min_kib = 1;
  int assets_max_kib = 40;
  int libraries = 60;
  int library_min_kib = 20;
  int library_max_kib = 600;
  int client_mib = 20;
  int rounds = 1;
  fs::path work;
  std::string invoke = QUARN_INVOKE_PATH;
};

struct Served {
  std::string host;
  std::string path;
  fs::path file;          // on disk in the mirror
  std::string installed;  // where the installation keeps it, below minecraft_core
  std::uint64_t size = 0;
};

class MirrorBuilder {
 public:
  MirrorBuilder(test::HttpsFixtureServer& server, fs::path root) : server_(server), root_(std::move(root)) {}

  // Writes `bytes` into the mirror and serves it; answers its SHA-1.
  std::string put(const std::string& host, const std::string& path, const std::string& bytes,
                  const std::string& installed) {
    fs::path file = root_ / host / path.substr(1);
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    server_.add(path, file_response(file), "", host);
    files.push_back({host, path, file, installed, bytes.size()});
    return security::sha1_hex(bytes);
  }

  std::string random_bytes(std::uint64_t size) {
    std::string data(size, '\0');
    for (std::size_t at = 0; at < size; at += 8) {
      std::uint64_t word = rng_();
      std::memcpy(data.data() + at, &word, std::min<std::size_t>(8, size - at));
    }
    return data;
  }

  std::uint64_t between_kib(int lo, int hi) {
    return std::uniform_int_distribution<std::uint64_t>(std::uint64_t(lo) * 1024,
                                                        std::uint64_t(hi) * 1024)(rng_);
  }

  std::vector<Served> files;

 private:
  static test::FixtureResponse file_response(const fs::path& file) {
    test::FixtureResponse r;
    r.file = file;
    return r;
  }

  test::HttpsFixtureServer& server_;
  fs::path root_;
  std::mt19937_64 rng_{20240601};
};

void build_version(MirrorBuilder& m, const Options& o) {
  using nlohmann::json;
  std::string client = m.random_bytes(std::uint64_t(o.client_mib) * 1024 * 1024);
  std::string client_sha1 = security::sha1_hex(client);
  std::string client_path = "/v1/objects/" + client_sha1 + "/client.jar";
  m.put("piston-data.mojang.com", client_path, client,
        std::string("versions/") + kVersion + "/" + kVersion + ".jar");

  json libraries = json::array();
  for (int i = 0; i < o.libraries; ++i) {
    std::string rel = "com/bench/lib" + std::to_string(i) + "/1.0/lib" + std::to_string(i) + "-1.0.jar";
    std::string sha1 =
        m.put("libraries.minecraft.net", "/" + rel,
              m.random_bytes(m.between_kib(o.library_min_kib, o.library_max_kib)), "libraries/" + rel);
    libraries.push_back(
        {{"name", "com.bench:lib" + std::to_string(i) + ":1.0"},
         {"downloads",
          {{"artifact",
            {{"url", "https://libraries.minecraft.net/" + rel}, {"path", rel}, {"sha1", sha1}}}}}});
  }

  json objects = json::object();
  for (int i = 0; i < o.assets; ++i) {
    std::string bytes = m.random_bytes(m.between_kib(o.assets_min_kib, o.assets_max_kib));
    std::string sha1 = security::sha1_hex(bytes);
    std::string rel = sha1.substr(0, 2) + "/" + sha1;
    m.put("resources.download.minecraft.net", "/" + rel, bytes, "assets/objects/" + rel);
    objects["minecraft/bench/" + std::to_string(i) + ".ogg"] = {{"hash", sha1}, {"size", bytes.size()}};
  }
  std::string index = json{{"objects", objects}}.dump();
  std::string index_sha1 = security::sha1_hex(index);
  std::string index_path = "/v1/packages/" + index_sha1 + "/bench.json";
  m.put("piston-meta.mojang.com", index_path, index, "assets/indexes/bench.json");

  json profile = {
      {"id", kVersion},
      {"mainClass", "net.minecraft.client.main.Main"},
      {"downloads",
       {{"client", {{"url", "https://piston-data.mojang.com" + client_path}, {"sha1", client_sha1}}}}},
      {"assetIndex",
       {{"id", "bench"}, {"url", "https://piston-meta.mojang.com" + index_path}, {"sha1", index_sha1}}},
      {"libraries", libraries}};
  std::string profile_text = profile.dump();
  std::string profile_sha1 = security::sha1_hex(profile_text);
  std::string profile_path = "/v1/packages/" + profile_sha1 + "/" + kVersion + ".json";
  m.put("piston-meta.mojang.com", profile_path, profile_text,
        std::string("versions/") + kVersion + "/" + kVersion + ".json");

  json manifest = {{"latest", {{"release", kVersion}}},
                   {"versions",
                    {{{"id", kVersion},
                      {"type", "release"},
                      {"url", "https://piston-meta.mojang.com" + profile_path},
                      {"releaseTime", "2024-06-01T00:00:00+00:00"},
                      {"sha1", profile_sha1}}}}};
  m.put("piston-meta.mojang.com", "/mc/game/version_manifest_v2.json", manifest.dump(), "");
}

// Runs a program with its output sent to `log`; answers the wall time, or exits on failure.
double run(const std::vector<std::string>& args, const fs::path& log) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  const auto start = Clock::now();
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    std::cerr << "cannot run " << args[0] << ": " << std::strerror(rc) << "\n";
    std::exit(1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::cerr << args[0] << " failed (status " << status << "); see " << log << "\n";
    std::exit(1);
  }
  return seconds;
}

double install(const Options& o, const test::HttpsFixtureServer& server, const fs::path& data,
               const std::string& id, const fs::path& log) {
  std::vector<std::string> args = {o.invoke, "--data-dir", data.string(), "--ca-file",
                                   server.ca_file().string()};
  for (const auto& host : kHosts) {
    args.push_back("--connect-to");
    args.push_back(server.connect_to(host));
  }
  args.push_back("install_minecraft_instance");
  args.push_back(nlohmann::json{
      {"instanceId", id},
      {"mcVersion", kVersion},
      {"loader", "Vanilla"},
      {"loaderVersion", nullptr},
      {"javaPath",
       nullptr}}.dump());
  return run(args, log);
}

double curl_all(const std::vector<Served>& files, const test::HttpsFixtureServer& server, const fs::path& out,
                const fs::path& log) {
  fs::remove_all(out);
  fs::path config = out.string() + ".curlrc";
  {
    std::ofstream cfg(config);
    for (std::size_t i = 0; i < files.size(); ++i) {
      cfg << "url = \"https://" << files[i].host << files[i].path << "\"\n";
      cfg << "output = \"" << (out / files[i].host / files[i].path.substr(1)).string() << "\"\n";
    }
  }
  std::vector<std::string> args = {"curl",
                                   "--no-progress-meter",
                                   "--show-error",
                                   "--fail",
                                   "--http1.1",
                                   "--create-dirs",
                                   "--parallel",
                                   "--parallel-max",
                                   "12",
                                   "--cacert",
                                   server.ca_file().string()};
  for (const auto& host : kHosts) {
    args.push_back("--connect-to");
    args.push_back(server.connect_to(host));
  }
  args.push_back("--config");
  args.push_back(config.string());
  return run(args, log);
}

double sha1sum_all(const std::vector<Served>& files, const fs::path& core, const fs::path& log) {
  std::vector<std::string> args = {"sha1sum"};
  for (const auto& f : files)
    if (!f.installed.empty()) args.push_back((core / f.installed).string());
  return run(args, log);
}

int usage() {
  std::cerr << "usage: bench_install [--assets N] [--libraries N] [--client-mib M] [--rounds R] [--work DIR] "
               "[--invoke PATH]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (i + 1 >= argc) return usage();
    std::string v = argv[++i];
    if (a == "--assets")
      o.assets = std::stoi(v);
    else if (a == "--libraries")
      o.libraries = std::stoi(v);
    else if (a == "--client-mib")
      o.client_mib = std::stoi(v);
    else if (a == "--rounds")
      o.rounds = std::stoi(v);
    else if (a == "--work")
      o.work = v;
    else if (a == "--invoke")
      o.invoke = v;
    else
      return usage();
  }
  bool own_work = o.work.empty();
  if (own_work) o.work = fs::temp_directory_path() / ("quarn-bench-install-" + platform::new_uuid_v4());
  fs::create_directories(o.work);

  test::HttpsFixtureServer server;
  MirrorBuilder mirror(server, o.work / "mirror");
  build_version(mirror, o);
  std::uint64_t bytes = 0;
  for (const auto& f : mirror.files) bytes += f.size;
  const double mib = static_cast<double>(bytes) / (1024.0 * 1024.0);
  std::cout << std::fixed << std::setprecision(3);
  std::cout << "mirror: " << mirror.files.size() << " files, " << mib << " MiB (" << o.assets
            << " asset objects of " << o.assets_min_kib << "-" << o.assets_max_kib << " KiB, " << o.libraries
            << " libraries, " << o.client_mib << " MiB client jar)\n";

  // The tool's own start (loading the program and its libraries) is part of every figure above;
  // shown apart so that the installation's share can be read off.
  double start_up = run({o.invoke, "get_app_version"}, o.work / "start-up.log");
  std::cout << "quarn-invoke start-up (get_app_version): " << start_up << " s\n";

  for (int round = 1; round <= o.rounds; ++round) {
    fs::path data = o.work / ("data-" + std::to_string(round));
    fs::remove_all(data);
    std::string id = platform::new_uuid_v4();
    double cold = install(o, server, data, id, o.work / "cold.log");
    double curl = curl_all(mirror.files, server, o.work / "curl-out", o.work / "curl.log");
    double warm = install(o, server, data, id, o.work / "warm.log");
    double sums = sha1sum_all(mirror.files, data / "minecraft_core", o.work / "sha1sum.log");
    std::cout << "round " << round << "\n"
              << "  cold install   " << cold << " s  " << mib / cold << " MiB/s\n"
              << "  curl parallel  " << curl << " s  " << mib / curl << " MiB/s\n"
              << "  cold ratio     " << cold / curl << "  (target <= 1.2)\n"
              << "  warm install   " << warm << " s\n"
              << "  sha1sum        " << sums << " s\n"
              << "  warm ratio     " << warm / sums << "  (target <= 1.5)\n"
              << "  without start-up: cold ratio " << (cold - start_up) / curl << ", warm ratio "
              << (warm - start_up) / sums << "\n";
  }
  if (own_work) fs::remove_all(o.work);
  return 0;
}
