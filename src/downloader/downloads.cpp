#include "downloader/downloads.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <optional>
#include <thread>

#include "downloader/hosts.h"
#include "downloader/install_run.h"
#include "downloader/progress.h"
#include "security/remote.h"

namespace quarn::downloader {

DownloadFn verified_download(const security::HttpClient& client) {
  return [&client](const DownloadJob& job) {
    return security::download_verified_file(client, job.url, GAME_DOWNLOAD_HOSTS, job.destination, job.sha1,
                                            job.label, kDownloadCap);
  };
}

namespace {

// A progress event that cannot be sent never changes a batch's outcome (report_install_progress
// catches and logs the failure), so workers report freely.
void report_quietly(framework::AppHandle& app, const std::string& instance_id, const std::string& phase,
                    std::uint8_t percent, const std::string& file) {
  report_install_progress(app, instance_id, "installing", phase, percent, file, std::nullopt);
}

}  // namespace

Result<void> download_all_verified(framework::AppHandle& app, const DownloadFn& download,
                                   const std::string& instance_id, const std::string& phase,
                                   const std::vector<DownloadJob>& jobs, float start, float span,
                                   std::size_t parallel) {
  if (jobs.empty()) {
    report_quietly(app, instance_id, phase, empty_batch_percent(start, span), "");
    return {};
  }

  const std::uint64_t total = jobs.size();
  std::atomic<std::size_t> next{0};
  std::atomic<std::uint64_t> done{0};
  std::vector<std::optional<std::string>> failures(jobs.size());

  // Each worker takes the next job in list order, so jobs start in order and no more than
  // `parallel` are in flight; a failure never stops the others.
  auto worker = [&] {
    for (;;) {
      std::size_t i = next.fetch_add(1);
      if (i >= jobs.size()) return;
      Result<void> outcome = fail("");
      try {
        outcome = download(jobs[i]);
      } catch (const std::bad_alloc&) {
        outcome = fail(kOutOfMemoryDuringInstall);
      } catch (const std::exception& e) {
        outcome = fail("Error interno en descarga paralela: " + std::string(e.what()));
      } catch (...) {
        outcome = fail("Error interno en descarga paralela: excepción desconocida");
      }
      std::uint64_t finished = done.fetch_add(1) + 1;
      if (outcome) {
        report_quietly(app, instance_id, phase, finished_download_percent(finished, total, start, span),
                       jobs[i].label);
      } else {
        failures[i] = outcome.error();
      }
    }
  };

  std::vector<std::thread> workers;
  std::size_t wanted = std::min(std::max<std::size_t>(parallel, 1), jobs.size());
  std::optional<std::string> spawn_error;
  for (std::size_t w = 0; w < wanted; ++w) {
    try {
      workers.emplace_back(worker);
    } catch (const std::exception& e) {
      spawn_error = e.what();
      break;  // the workers already running take the remaining jobs
    }
  }
  if (workers.empty()) return fail("Error de concurrencia: " + spawn_error.value_or("sin hilos"));
  for (auto& t : workers) t.join();

  for (auto& failure : failures)
    if (failure) return fail(std::move(*failure));
  return {};
}

}  // namespace quarn::downloader
