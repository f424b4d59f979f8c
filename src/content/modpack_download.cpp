/*
 * Fetches one modpack file against its expected digest, runs numbered jobs on a small set of
 * threads, and turns a download count into a percent. The three functions share no state and can
 * be used apart.
 */
#include "content/modpack_download.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "security/fetch.h"

namespace quarn::content {

Result<void> download_pack_file(const security::HttpClient& client, const PackFileDownload& file,
                                security::HostList hosts, std::uint64_t max_bytes) {
  const bool sha1 = file.algorithm == "sha1";
  if (!sha1 && file.algorithm != "sha512") {
    // The URL is checked first, so a refused address is reported ahead of the unsupported
    // algorithm.
    QUARN_CHECK(security::validate_remote_url(file.url, hosts));
    return fail("Algoritmo de hash no soportado.");
  }
  const security::Fetch fetch{.url = file.url,
                              .allowed_hosts = hosts,
                              .max_bytes = max_bytes,
                              .digest = security::ExpectedDigest{sha1 ? security::Hasher::Algorithm::Sha1
                                                                      : security::Hasher::Algorithm::Sha512,
                                                                 file.digest},
                              .label = file.label,
                              .texts = &kCatalogueFileTexts};
  return security::fetch_to_file(client, fetch, file.target);
}

Result<void> run_parallel(std::size_t count, std::size_t slots,
                          const std::function<Result<void>(std::size_t)>& job,
                          std::string_view thrown_prefix) {
  // One slot per job: each is written by the one worker that took that index and read after the
  // joins, so no lock is needed.
  std::vector<std::optional<std::string>> failures(count);
  std::atomic<std::size_t> next{0};
  const auto worker = [&] {
    // Each fetch-and-add hands out a different index, so no job runs twice. A failed job does not
    // stop the others.
    for (std::size_t i = next++; i < count; i = next++) {
      // An exception leaving a thread's function would end the program, so it becomes that job's
      // failure.
      try {
        if (auto done = job(i); !done) failures[i] = done.error();
      } catch (const std::exception& e) {
        failures[i] = std::string(thrown_prefix) + e.what();
      } catch (...) {
        failures[i] = std::string(thrown_prefix) + "excepción desconocida";
      }
    }
  };
  std::vector<std::thread> threads;
  const std::size_t n = std::min(slots, count);
  threads.reserve(n);
  try {
    for (std::size_t t = 0; t < n; ++t) threads.emplace_back(worker);
  } catch (const std::system_error& e) {
    // No further thread: the ones running take every job.
    next = count;
    // The workers use this function's locals by reference, and destroying a joinable thread ends
    // the program, so all are joined before returning.
    for (auto& t : threads) t.join();
    return fail("Error de concurrencia: " + std::string(e.what()));
  }
  for (auto& t : threads) t.join();
  // Goes by index, not by time: if job 2 fails before job 0 does, job 0's failure is answered.
  for (const auto& f : failures)
    if (f) return fail(*f);
  return {};
}

std::uint8_t pack_download_percent(std::uint64_t done, std::uint64_t total, float span, unsigned start) {
  // A total of 0 is taken as 1 to avoid dividing by zero. For 5 of 10 with span 35 and start 10, q
  // is 17.5, rounded to 18, and the answer is 28.
  const float q = static_cast<float>(done) / static_cast<float>(std::max<std::uint64_t>(total, 1)) * span;
  const float n = std::clamp(std::round(q), 0.0f, 255.0f);
  // Capped at 45 whatever the span and start, which also keeps the sum within a uint8_t.
  return static_cast<std::uint8_t>(std::min(45u, static_cast<unsigned>(n) + start));
}

}  // namespace quarn::content
