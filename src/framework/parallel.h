#pragma once
// The one bounded parallel runner: a list of independent jobs (downloads, pictures to decode)
// spread over a few threads, every job run to its end, and the first failure in job order as the
// answer.
#include <cstddef>
#include <exception>
#include <functional>
#include <string>

#include "base/result.h"

namespace quarn::framework {

struct ParallelJobs {
  std::size_t count = 0;
  // At most this many jobs run at once (at least one).
  std::size_t slots = 1;
  // Runs job `i`; called from several threads at once.
  std::function<Result<void>(std::size_t i)> job;
  // The failure of a job that threw (`fault` null for one that is no std::exception).
  std::function<std::string(const std::exception* fault)> fault_text;
  // Runs on each thread the runner started, as it ends (a library's per-thread clean-up).
  std::function<void()> on_thread_end = {};
};

// Runs job(0) … job(count - 1), started in that order, at most `slots` at once; the calling
// thread is one of the workers, so a thread that cannot be started only means fewer workers.
// Waits for every job, then answers the first failure in job order, or success.
Result<void> run_in_parallel(const ParallelJobs& jobs);

}  // namespace quarn::framework
