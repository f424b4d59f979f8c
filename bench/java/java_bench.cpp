// Builds a runtime-sized Temurin-style package (a tar.gz of about 200 MiB unpacked in 500 files,
// part incompressible like native libraries and module images, part text-like), serves it with
// an Adoptium answer from the loopback mirror, and times the managed installation (query,
// download with SHA-256, unpacking, probe, swap into place) beside `curl` fetching the same
// package and `tar xzf` unpacking it. The ratio is ours / theirs: 1.0 means as fast.
//
//   build/bench/java/bench_java [--mib 200] [--files 500] [--rounds 3] [--work DIR]
#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/support/cli.h"
#include "bench/support/figures.h"
#include "bench/support/mirror.h"
#include "bench/support/process.h"
#include "java/managed_install.h"
#include "security/digest.h"
#include "support/event_recorder.h"
#include "support/fake_java.h"
#include "support/https_fixture_server.h"

namespace fs = std::filesystem;
using namespace quarn;
using bench::Clock;

namespace {

constexpr const char* kTop = "jdk-17.0.99+1-jre";
constexpr const char* kLinkPath =
    "/adoptium/temurin17-binaries/releases/download/bench/OpenJDK17U-jre_bench.tar.gz";

// The options, bound in this order to the members of Options.
constexpr const char* kUsage = "bench_java [--mib N] [--files N] [--rounds R] [--work DIR]";

struct Options {
  int mib = 200;
  int files = 500;
  int rounds = 3;
  bench::WorkDir work;  // --work, or a temporary folder
};

// Writes the package: bin/java and release, then `files` entries sharing `mib` MiB; every
// other file is random bytes, the rest repetitive text, so it compresses about as a JRE does.
std::uint64_t write_package(const fs::path& path, const Options& o) {
  archive* a = archive_write_new();
  archive_write_set_format_pax_restricted(a);
  archive_write_add_filter_gzip(a);
  if (archive_write_open_filename(a, path.c_str()) != ARCHIVE_OK) {
    std::cerr << "cannot write " << path << "\n";
    std::exit(1);
  }
  std::mt19937_64 rng(17);
  auto add = [&](const std::string& name, const std::string& bytes, unsigned mode) {
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, name.c_str());
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, mode);
    archive_entry_set_size(e, static_cast<la_int64_t>(bytes.size()));
    archive_write_header(a, e);
    archive_write_data(a, bytes.data(), bytes.size());
    archive_entry_free(e);
  };
  const std::string top = kTop;
  add(top + "/bin/java", test::fake_java_script("17"), 0755);
  add(top + "/release", "JAVA_VERSION=\"17.0.99\"\n", 0644);
  const std::uint64_t total = std::uint64_t(o.mib) * 1024 * 1024;
  std::uint64_t unpacked = 0;
  for (int i = 0; i < o.files; ++i) {
    // Sizes spread around the mean, like a runtime's many small files and few large ones.
    const std::uint64_t left = total - unpacked;
    const std::uint64_t size =
        i + 1 == o.files ? left : std::min<std::uint64_t>(left, (rng() % (2 * total / o.files)) + 1);
    std::string bytes(size, '\0');
    if (i % 2 == 0) {
      bench::fill_random(bytes.data(), size, rng);
    } else {
      static const std::string text = "public final class Module implements AnnotatedElement { /* lib */ }\n";
      for (std::size_t at = 0; at < size; ++at)
        bytes[at] = text[(at + static_cast<std::size_t>(i)) % text.size()];
    }
    add(top + "/lib/part" + std::to_string(i / 50) + "/file" + std::to_string(i) + ".bin", bytes, 0644);
    unpacked += size;
  }
  archive_write_close(a);
  archive_write_free(a);
  return unpacked;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  bench::parse_command_line(kUsage, argc, argv, o.mib, o.files, o.rounds, o.work);

  const fs::path package = o.work / "package.tar.gz";
  const std::uint64_t unpacked = write_package(package, o);
  const std::uint64_t packed = fs::file_size(package);
  std::string sha256;
  {
    std::ifstream in(package, std::ios::binary);
    security::Hasher hasher(security::Hasher::Algorithm::Sha256);
    std::vector<char> buffer(1 << 20);
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0)
      hasher.update(std::string_view(buffer.data(), static_cast<std::size_t>(in.gcount())));
    sha256 = hasher.hex_digest();
  }

  test::HttpsFixtureServer server;
  bench::serve_file(server, "github.com", kLinkPath, package);
  const nlohmann::json answer =
      nlohmann::json::array({{{"release_name", "jdk-17.0.99+1"},
                              {"binary",
                               {{"image_type", "jre"},
                                {"package",
                                 {{"name", "OpenJDK17U-jre_bench.tar.gz"},
                                  {"link", std::string("https://github.com") + kLinkPath},
                                  {"size", packed},
                                  {"checksum", sha256}}}}}}});
  server.add("/v3/assets/latest/17/hotspot", test::FixtureResponse::json(answer.dump()), "",
             "api.adoptium.net");

  const double mib = bench::mib(unpacked);
  std::cout << std::fixed << std::setprecision(3) << "package: " << o.files + 2 << " files, " << mib
            << " MiB unpacked, " << bench::mib(packed) << " MiB as tar.gz\n";

  std::vector<double> ours, theirs;
  for (int round = 1; round <= o.rounds; ++round) {
    const fs::path data = o.work / "data";
    fs::remove_all(data);
    test::EventRecorder app(data);
    app.set_network_overrides(server.network_overrides({"api.adoptium.net", "github.com"}));
    auto start = Clock::now();
    auto installed = java::install_managed_java_with(app, 17, {});
    const double ours_s = bench::seconds_since(start);
    if (!installed) {
      std::cerr << "installation failed: " << installed.error() << "\n";
      return 1;
    }

    const fs::path out = o.work / "curl-tar";
    fs::remove_all(out);
    fs::create_directories(out);
    const fs::path fetched = o.work / "fetched.tar.gz";
    const double curl_s =
        bench::run({"curl", "--no-progress-meter", "--show-error", "--fail", "--http1.1", "--cacert",
                    server.ca_file().string(), "--connect-to", server.connect_to("github.com"), "-o",
                    fetched.string(), std::string("https://github.com") + kLinkPath},
                   o.work / "curl.log")
            .seconds;
    const double tar_s =
        bench::run({"tar", "xzf", fetched.string(), "-C", out.string()}, o.work / "tar.log").seconds;
    ours.push_back(ours_s);
    theirs.push_back(curl_s + tar_s);
    std::cout << "round " << round << ": managed install " << ours_s << " s, curl " << curl_s
              << " s + tar xzf " << tar_s << " s = " << curl_s + tar_s << " s, ratio "
              << ours_s / (curl_s + tar_s) << "\n";
  }
  const double a = bench::spread(ours).median, b = bench::spread(theirs).median;
  std::cout << "median: managed install " << a << " s (" << mib / a << " MiB/s unpacked), curl + tar xzf "
            << b << " s, ratio " << a / b << "  (target <= 1.3)\n";
  return 0;
}
