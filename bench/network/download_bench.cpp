// Downloads many files from the loopback HTTPS fixture server through download_verified_file,
// 12 at a time as the game installer does, then fetches the same URLs with
// `curl --parallel --parallel-max 12` through the same connect-to and CA, and prints both
// throughputs and their ratio (ours / curl; 1.0 means as fast as curl).
//
//   build-*/bench/network/bench_network [--small N] [--large N] [--large-mib M] [--parallel P]
//                                       [--rounds R] [--work DIR]
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/cli.h"
#include "bench/support/figures.h"
#include "bench/support/mirror.h"
#include "bench/support/process.h"
#include "install/hosts.h"
#include "security/digest.h"
#include "security/fetch.h"
#include "support/https_fixture_server.h"

namespace fs = std::filesystem;
using namespace quarn;
using bench::Clock;

namespace {

// Generated files are written once to a source folder, served by one local server, and fetched in
// turns by a pool of threads and by curl. make_batch records each file's name, SHA-1 and size, and
// both runners build their URLs on this host from those names. The server and the client must
// stand before the first round. Each runner empties its own output folder before its timing
// starts, and report turns the two best times into one line per batch.
constexpr std::string_view kHost = "libraries.minecraft.net";

// The options, bound in this order to the members of Options.
constexpr const char* kUsage =
    "bench_network [--small N] [--large N] [--large-mib M] [--parallel P] [--rounds R] [--work DIR]";

struct Options {
  // The size range has no option of its own: main leaves small_min_kib and small_max_kib out of
  // the parser's arguments.
  int small = 2000, small_min_kib = 2, small_max_kib = 200;  // small files and their sizes
  int large = 20, large_mib = 20;                            // large files and their size
  int parallel = 12;                                         // downloads at a time
  int rounds = 2;
  bench::WorkDir work;  // --work, or a temporary folder
};

struct File {
  // One relative path with three uses: below the source folder, after "/files/" in the URL, and
  // below each runner's output folder.
  std::string name;
  std::string sha1;
  std::uint64_t size;
};

struct Batch {
  std::string title;
  std::vector<File> files;
  std::uint64_t bytes = 0;
};

Batch make_batch(const std::string& title, const fs::path& dir, int count, std::uint64_t min_bytes,
                 std::uint64_t max_bytes, std::mt19937_64& rng) {
  Batch batch{title, {}, 0};
  // Both bounds are included and min_bytes must not exceed max_bytes; equal bounds, as for the
  // large batch, give files of one size.
  std::uniform_int_distribution<std::uint64_t> size_of(min_bytes, max_bytes);
  std::string data;
  for (int i = 0; i < count; ++i) {
    const std::uint64_t size = size_of(rng);
    data.resize(size);
    bench::fill_random(data.data(), size, rng);
    // A hundred files share a folder: i = 250 in the small batch gives small/2/f250.bin.
    const std::string name = title + "/" + std::to_string(i / 100) + "/f" + std::to_string(i) + ".bin";
    bench::write_file(dir / name, data);
    batch.files.push_back({name, security::sha1_hex(data), size});
    batch.bytes += size;
  }
  return batch;
}

double run_ours(const Batch& batch, const security::HttpClient& client, const fs::path& out, int parallel) {
  fs::remove_all(out);
  std::atomic<std::size_t> next{0};
  std::atomic<int> failures{0};
  std::string first_error;
  std::mutex error_mutex;
  const auto start = Clock::now();
  std::vector<std::thread> workers;
  for (int w = 0; w < parallel; ++w) {
    workers.emplace_back([&] {
      // The shared counter hands each index to exactly one worker, so a thread that finishes early
      // takes the next file. Every worker stops at its first index past the end.
      for (std::size_t i = next++; i < batch.files.size(); i = next++) {
        const File& f = batch.files[i];
        auto r = security::download_verified_file(
            client, test::HttpsFixtureServer::url(kHost, "/files/" + f.name), install::GAME_DOWNLOAD_HOSTS,
            out / f.name, f.sha1, f.name, 1ull << 30);
        if (!r.ok()) {
          std::lock_guard lock(error_mutex);
          // The lock keeps the count and the message together, so only the first failure to get
          // here sets first_error. It is read without the lock later, once all workers have been
          // joined.
          if (failures++ == 0) first_error = r.error();
        }
      }
    });
  }
  for (auto& t : workers) t.join();
  const double seconds = bench::seconds_since(start);
  // One failed download ends the program, since a time that covers fewer files could not be
  // compared with curl's.
  if (failures) {
    std::cerr << failures << " downloads failed; first: " << first_error << "\n";
    std::exit(1);
  }
  return seconds;
}

double run_curl(const Batch& batch, const test::HttpsFixtureServer& server, const fs::path& out,
                int parallel) {
  fs::remove_all(out);
  std::vector<bench::Fetch> fetches;
  for (const auto& f : batch.files)
    fetches.push_back({test::HttpsFixtureServer::url(kHost, "/files/" + f.name), out / f.name});
  // The ".curlrc" path lies beside the output folder, not in it, so it stays apart from the
  // downloaded files.
  return bench::curl_parallel(server, {std::string(kHost)}, fetches, parallel, /*http1_1=*/true,
                              out.string() + ".curlrc", std::nullopt)
      .seconds;
}

void report(const Batch& batch, double ours, double curl) {
  const double mib = bench::mib(batch.bytes);
  const double n = static_cast<double>(batch.files.size());
  // The last figure divides times, so lower is better for ours: 2 s against curl's 4 s prints
  // 0.50.
  std::printf(
      "%-6s %5zu files %9.1f MiB | ours %7.3f s %8.1f files/s %8.1f MiB/s | curl %7.3f s %8.1f files/s "
      "%8.1f MiB/s | ratio %.2f\n",
      batch.title.c_str(), batch.files.size(), mib, ours, n / ours, mib / ours, curl, n / curl, mib / curl,
      ours / curl);
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  bench::parse_command_line(kUsage, argc, argv, o.small, o.large, o.large_mib, o.parallel, o.rounds, o.work);
  // With no round at all, the starting 1e9 seconds would be reported as a result.
  o.rounds = std::max(1, o.rounds);

  // The fixed seed repeats the same sizes and bytes on each run with the same options. Both
  // batches draw from this generator in turn, so changing --small also changes the large files'
  // contents.
  std::mt19937_64 rng(20240601);
  const fs::path source = o.work / "source";
  std::vector<Batch> batches;
  std::cout << "Generating files in " << o.work.path() << " ..." << std::endl;
  if (o.small > 0)
    batches.push_back(
        make_batch("small", source, o.small, o.small_min_kib * 1024ull, o.small_max_kib * 1024ull, rng));
  if (o.large > 0) {
    // The ull factor makes the product 64-bit from the first step; 2048 MiB is 2^31 bytes, too
    // many for a 32-bit int.
    const std::uint64_t size = o.large_mib * 1024ull * 1024ull;
    batches.push_back(make_batch("large", source, o.large, size, size, rng));
  }

  test::HttpsFixtureServer server;
  server.add_directory("/files", source);
  auto overrides = server.network_overrides({std::string(kHost)});
  auto client = security::build_http_client(120, &overrides);
  if (!client) {
    std::cerr << client.error() << "\n";
    return 1;
  }

  std::cout << "download_verified_file vs curl --parallel --parallel-max " << o.parallel << ", best of "
            << o.rounds << " rounds" << std::endl;
  for (const auto& batch : batches) {
    double ours = 1e9, curl = 1e9;
    for (int r = 0; r < o.rounds; ++r) {
      // Each side keeps its own minimum, so the ratio may pair different rounds: ours 3.0 and 2.5
      // s, curl 2.0 and 2.2 s, give 2.5 / 2.0 = 1.25.
      ours = std::min(ours, run_ours(batch, **client, o.work / "ours", o.parallel));
      curl = std::min(curl, run_curl(batch, server, o.work / "curl", o.parallel));
      server.clear_requests();
    }
    report(batch, ours, curl);
  }
  return 0;
}
