#pragma once
// Batches of SHA-1-verified downloads run in parallel, each finished file reported as progress.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/result.h"
#include "framework/app_handle.h"
#include "framework/operation.h"
#include "install/progress.h"
#include "security/http_client.h"

namespace quarn::install {

inline constexpr std::size_t kParallelDownloads = 12;
inline constexpr std::uint64_t kDownloadCap = 1'073'741'824;

struct DownloadJob {
  std::string url;
  std::filesystem::path destination;
  std::string sha1;
  std::string label;
};

// Fetches one job; the product verifies it with the game-download hosts and the 1 GiB cap.
// Tests put a double here to watch concurrency without a network.
using DownloadFn = std::function<Result<void>(const DownloadJob&)>;

DownloadFn verified_download(const security::HttpClient& client);

// Runs every job (at most `parallel` at once, started in list order), waits for all of them,
// and answers the first failure by job order. Each success reports the phase with its label, at
// the jobs finished so far (failed ones included) of all of them; an empty batch reports once,
// at the phase's end. A thrown download fails as "Error interno en descarga paralela: <its
// words>", or with the installation's out-of-memory text.
Result<void> download_all_verified(const framework::OperationReporter& reporter, const DownloadFn& download,
                                   const framework::Phase& phase, const std::vector<DownloadJob>& jobs,
                                   std::size_t parallel = kParallelDownloads);

}  // namespace quarn::install
