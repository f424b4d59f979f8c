#include "framework/parallel.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace quarn::framework {

Result<void> run_in_parallel(const ParallelJobs& jobs) {
  std::vector<std::optional<std::string>> failures(jobs.count);
  std::atomic<std::size_t> next{0};
  std::mutex counting;
  std::size_t ended = 0;
  // Each worker takes the next job in list order, so jobs start in order and no more than the
  // number of workers are in flight; a failure never stops the others.
  const auto work = [&] {
    for (std::size_t i = next++; i < jobs.count; i = next++) {
      auto done = catch_operation_faults(jobs.faults, [&] { return jobs.job(i); });
      // A count and its report go together: reports follow the counts.
      const std::lock_guard lock(counting);
      ++ended;
      if (!done) {
        failures[i] = done.take_error().message;
        continue;
      }
      if (jobs.on_success) jobs.on_success(i, ended);
    }
  };
  {
    std::vector<std::jthread> helpers;
    const std::size_t workers = std::min(std::max<std::size_t>(jobs.slots, 1), jobs.count);
    for (std::size_t w = 1; w < workers; ++w) {
      try {
        helpers.emplace_back([&] {
          work();
          if (jobs.on_thread_end) jobs.on_thread_end();
        });
      } catch (const std::system_error&) {
        break;  // the workers already running take the remaining jobs
      }
    }
    work();
  }
  for (auto& failure : failures)
    if (failure) return fail(std::move(*failure));
  return {};
}

}  // namespace quarn::framework
