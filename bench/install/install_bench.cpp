// Builds a loopback mirror of a full-size synthetic game version (thousands of small asset
// objects, dozens of libraries, a large client jar, all with real SHA-1s), installs it once cold
// and once warm through quarn-invoke, and prints the times beside those of
// `curl --parallel --parallel-max 12` fetching the same files and `sha1sum` reading them.
// Ratios are ours / theirs: 1.0 means as fast.
//
//   build-*/bench/install/bench_install [--assets N] [--libraries N] [--client-mib M]
//                                       [--rounds R] [--work DIR] [--invoke PATH]
// Each timed step starts with nothing unwritten on the machine (bench::settle_disk), so that the
// flush the launcher makes before it answers pays only for its own files.
#include <iomanip>
#include <iostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/support/cli.h"
#include "bench/support/figures.h"
#include "bench/support/mirror.h"
#include "bench/support/process.h"
#include "platform/uuid.h"
#include "security/digest.h"
#include "support/invoke_tool.h"

namespace fs = std::filesystem;
using namespace quarn;

namespace {

constexpr const char* kVersion = "bench-1";
const std::vector<std::string> kHosts = {"piston-meta.mojang.com", "piston-data.mojang.com",
                                         "libraries.minecraft.net", "resources.download.minecraft.net"};

std::uint64_t between_kib(bench::Mirror& m, int lo, int hi) {
  return m.between(std::uint64_t(lo) * 1024, std::uint64_t(hi) * 1024);
}

// The options, bound in this order to the members of Options.
constexpr const char* kUsage =
    "bench_install [--assets N] [--libraries N] [--client-mib M] [--rounds R] [--work DIR] [--invoke PATH]";

struct Options {
  int assets = 3500, assets_min_kib = 1, assets_max_kib = 40;       // asset objects and their sizes
  int libraries = 60, library_min_kib = 20, library_max_kib = 600;  // libraries and their sizes
  int client_mib = 20;
  int rounds = 1;
  bench::WorkDir work;  // --work, or a temporary folder
  std::string invoke = test::quarn_invoke_path().string();
};

void build_version(bench::Mirror& m, const Options& o) {
  using nlohmann::json;
  const json client = m.put_client(kVersion, m.random_bytes(std::uint64_t(o.client_mib) * 1024 * 1024));

  json libraries = json::array();
  for (int i = 0; i < o.libraries; ++i) {
    std::string rel = "com/bench/lib" + std::to_string(i) + "/1.0/lib" + std::to_string(i) + "-1.0.jar";
    std::string sha1 =
        m.put("libraries.minecraft.net", "/" + rel,
              m.random_bytes(between_kib(m, o.library_min_kib, o.library_max_kib)), "libraries/" + rel);
    libraries.push_back(
        {{"name", "com.bench:lib" + std::to_string(i) + ":1.0"},
         {"downloads",
          {{"artifact",
            {{"url", "https://libraries.minecraft.net/" + rel}, {"path", rel}, {"sha1", sha1}}}}}});
  }

  json objects = json::object();
  for (int i = 0; i < o.assets; ++i) {
    std::string bytes = m.random_bytes(between_kib(m, o.assets_min_kib, o.assets_max_kib));
    std::string sha1 = security::sha1_hex(bytes);
    std::string rel = sha1.substr(0, 2) + "/" + sha1;
    m.put("resources.download.minecraft.net", "/" + rel, bytes, "assets/objects/" + rel);
    objects["minecraft/bench/" + std::to_string(i) + ".ogg"] = {{"hash", sha1}, {"size", bytes.size()}};
  }
  m.publish_version(kVersion, client, libraries, json{{"objects", objects}}.dump(),
                    "2024-06-01T00:00:00+00:00");
}

double install(const Options& o, const test::HttpsFixtureServer& server, const fs::path& data,
               const std::string& id, const fs::path& log) {
  std::vector<std::string> args = bench::invoke_args(o.invoke, data, server, kHosts);
  args.push_back("install_minecraft_instance");
  args.push_back(bench::vanilla_install_args(id, kVersion));
  return bench::run(args, log).seconds;
}

double curl_all(const std::vector<bench::MirrorFile>& files, const test::HttpsFixtureServer& server,
                const fs::path& out, const fs::path& log) {
  fs::remove_all(out);
  std::vector<bench::Fetch> fetches;
  for (const auto& f : files)
    fetches.push_back({"https://" + f.host + f.path, out / f.host / f.path.substr(1)});
  return bench::curl_parallel(server, kHosts, fetches, 12, /*http1_1=*/true, out.string() + ".curlrc", log)
      .seconds;
}

double sha1sum_all(const std::vector<bench::MirrorFile>& files, const fs::path& core, const fs::path& log) {
  std::vector<std::string> args = {"sha1sum"};
  for (const auto& f : files)
    if (!f.installed.empty()) args.push_back((core / f.installed).string());
  return bench::run(args, log).seconds;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  bench::parse_command_line(kUsage, argc, argv, o.assets, o.libraries, o.client_mib, o.rounds, o.work,
                            o.invoke);

  test::HttpsFixtureServer server;
  bench::Mirror mirror(server, o.work / "mirror", 20240601);
  build_version(mirror, o);
  std::uint64_t bytes = 0;
  for (const auto& f : mirror.files()) bytes += f.size;
  const double mib = bench::mib(bytes);
  std::cout << std::fixed << std::setprecision(3);
  std::cout << "mirror: " << mirror.files().size() << " files, " << mib << " MiB (" << o.assets
            << " asset objects of " << o.assets_min_kib << "-" << o.assets_max_kib << " KiB, " << o.libraries
            << " libraries, " << o.client_mib << " MiB client jar)\n";

  // The tool's own start (loading the program and its libraries) is part of every figure above;
  // shown apart so that the installation's share can be read off.
  double start_up = bench::run({o.invoke, "get_app_version"}, o.work / "start-up.log").seconds;
  std::cout << "quarn-invoke start-up (get_app_version): " << start_up << " s\n";

  for (int round = 1; round <= o.rounds; ++round) {
    fs::path data = o.work / ("data-" + std::to_string(round));
    fs::remove_all(data);
    std::string id = platform::new_uuid_v4();
    bench::settle_disk();
    double cold = install(o, server, data, id, o.work / "cold.log");
    bench::settle_disk();
    double curl = curl_all(mirror.files(), server, o.work / "curl-out", o.work / "curl.log");
    bench::settle_disk();
    double warm = install(o, server, data, id, o.work / "warm.log");
    double sums = sha1sum_all(mirror.files(), data / "minecraft_core", o.work / "sha1sum.log");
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
  return 0;
}
