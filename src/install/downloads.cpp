#include "install/downloads.h"

#include <exception>
#include <mutex>
#include <new>
#include <string>

#include "framework/parallel.h"
#include "install/hosts.h"
#include "security/fetch.h"

namespace quarn::install {

DownloadFn verified_download(const security::HttpClient& client) {
  return [&client](const DownloadJob& job) {
    return security::download_verified_file(client, job.url, GAME_DOWNLOAD_HOSTS, job.destination, job.sha1,
                                            job.label, kDownloadCap);
  };
}

namespace {

std::string thrown_download_text(const std::exception* fault) {
  if (dynamic_cast<const std::bad_alloc*>(fault)) return framework::kOutOfMemoryDuringInstall;
  return "Error interno en descarga paralela: " +
         std::string(fault ? fault->what() : "excepción desconocida");
}

}  // namespace

Result<void> download_all_verified(const InstallReporter& reporter, const DownloadFn& download,
                                   const framework::Phase& phase, const std::vector<DownloadJob>& jobs,
                                   std::size_t parallel) {
  const std::string text(phase.text);
  const auto start = static_cast<float>(phase.start);
  const auto span = static_cast<float>(phase.span);
  // A progress event that cannot be sent never changes a batch's outcome (report_install_progress
  // catches and logs the failure), so workers report freely.
  if (jobs.empty()) {
    reporter.installing(text, empty_batch_percent(start, span), "");
    return {};
  }
  const std::uint64_t total = jobs.size();
  // A count and its event go out together, in the order of the counts: downloads that end at once
  // would otherwise send their events in any order and the bar would go back.
  std::mutex counting;
  std::uint64_t done = 0;
  // A failed download still counts as done, so later events include it; only successes report.
  return framework::run_in_parallel({
      .count = jobs.size(),
      .slots = parallel,
      .job = [&](std::size_t i) -> Result<void> {
        Result<void> outcome = fail("");
        try {
          outcome = download(jobs[i]);
        } catch (...) {
          const std::lock_guard lock(counting);
          ++done;
          throw;
        }
        const std::lock_guard lock(counting);
        const std::uint64_t finished = ++done;
        if (outcome)
          reporter.installing(text, finished_download_percent(finished, total, start, span), jobs[i].label);
        return outcome;
      },
      .fault_text = thrown_download_text,
  });
}

}  // namespace quarn::install
