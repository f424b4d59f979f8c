#pragma once
// Runs each spawned command on a thread of its own. Threads are tracked, never detached:
// `wait_idle` lets tools and tests wait for every task; the product ends the process
// after its event loop without tearing states down, so no task outlives what it uses.
#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

namespace quarn::framework {

class TaskRunner {
 public:
  TaskRunner() = default;
  TaskRunner(const TaskRunner&) = delete;
  TaskRunner& operator=(const TaskRunner&) = delete;
  ~TaskRunner();

  void spawn(std::function<void()> task);
  void wait_idle();
  std::size_t running() const;

 private:
  void reap_locked();

  mutable std::mutex mutex_;
  std::condition_variable idle_;
  std::list<std::thread> threads_;
  std::list<std::thread::id> finished_;
  std::size_t running_ = 0;
};

}  // namespace quarn::framework
