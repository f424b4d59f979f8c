#include "install/downloads.h"

#include "framework/parallel.h"
#include "install/hosts.h"
#include "install/install_phases.h"
#include "security/fetch.h"

namespace quarn::install {

DownloadFn verified_download(const security::HttpClient& client) {
  return [&client](const DownloadJob& job) {
    return security::download_verified_file(client, job.url, GAME_DOWNLOAD_HOSTS, job.destination, job.sha1,
                                            job.label, kDownloadCap);
  };
}

namespace {

constexpr framework::FaultTexts kThrownDownload{
    .thrown = "Error interno en descarga paralela: {}",
    .unknown = "Error interno en descarga paralela: excepción desconocida",
    .out_of_memory = kInstallFaults.out_of_memory,
};

}  // namespace

Result<void> download_all_verified(const framework::OperationReporter& reporter, const DownloadFn& download,
                                   const framework::Phase& phase, const std::vector<DownloadJob>& jobs,
                                   std::size_t parallel) {
  // A progress event that cannot be sent never changes a batch's outcome (report_install_progress
  // catches and logs the failure), so workers report freely.
  if (jobs.empty()) {
    reporter.progress(phase, 0, 0);
    return {};
  }
  // A failed download still counts as finished, so later events include it; only successes report.
  return framework::run_in_parallel({
      .count = jobs.size(),
      .slots = parallel,
      .job = [&](std::size_t i) { return download(jobs[i]); },
      .faults = kThrownDownload,
      .on_success =
          [&](std::size_t i, std::size_t ended) {
            reporter.progress(phase, ended, jobs.size(), {}, jobs[i].label);
          },
  });
}

}  // namespace quarn::install
