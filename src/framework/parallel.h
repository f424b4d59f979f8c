#pragma once
// The one bounded parallel runner: a list of independent jobs (downloads, pictures to decode)
// spread over a few threads, every job run to its end, each success reported in the order the
// jobs ended, and the first failure in job order as the answer.
#include <cstddef>
#include <functional>

#include "base/result.h"
#include "framework/operation_faults.h"

namespace quarn::framework {

struct ParallelJobs {
  std::size_t count = 0;
  // At most this many jobs run at once (at least one).
  std::size_t slots = 1;
  // Runs job `i`; called from several threads at once.
  std::function<Result<void>(std::size_t i)> job;
  // How the failure of a job that threw is worded.
  FaultTexts faults;
  // Called after each job that succeeded with how many jobs had ended by then (that one included;
  // one that failed or threw has ended too), one call at a time and in the order of the counts, so
  // that the events it sends count up and never go back (two jobs that end at once would otherwise
  // report in either order). It must not throw.
  std::function<void(std::size_t i, std::size_t ended)> on_success = {};
  // Runs on each thread the runner started, as it ends (a library's per-thread clean-up).
  std::function<void()> on_thread_end = {};
};

// Runs job(0) … job(count - 1), started in that order, at most `slots` at once; the calling
// thread is one of the workers, so a thread that cannot be started only means fewer workers.
// Waits for every job, then answers the first failure in job order, or success. With 3 jobs of
// which job 1 fails: on_success(0, 1) and on_success(2, 3) (or 2 if job 2 ends before job 1), then
// job 1's failure.
Result<void> run_in_parallel(const ParallelJobs& jobs);

}  // namespace quarn::framework
