#include "framework/task_runner.h"

#include <algorithm>

namespace quarn::framework {

TaskRunner::~TaskRunner() {
  wait_idle();
  std::lock_guard lock(mutex_);
  for (auto& t : threads_)
    if (t.joinable()) t.join();
}

void TaskRunner::spawn(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  reap_locked();
  ++running_;
  threads_.emplace_back([this, task = std::move(task)] {
    task();
    std::lock_guard inner(mutex_);
    finished_.push_back(std::this_thread::get_id());
    --running_;
    idle_.notify_all();
  });
}

// Joins threads whose task has ended; called with the lock held, never from a task thread
// that is itself in the finished list (a thread cannot join itself).
void TaskRunner::reap_locked() {
  for (auto id : finished_) {
    auto it = std::find_if(threads_.begin(), threads_.end(),
                           [id](const std::thread& t) { return t.get_id() == id; });
    if (it != threads_.end() && id != std::this_thread::get_id()) {
      it->join();
      threads_.erase(it);
    }
  }
  finished_.remove_if([this](std::thread::id id) {
    return std::none_of(threads_.begin(), threads_.end(),
                        [id](const std::thread& t) { return t.get_id() == id; });
  });
}

void TaskRunner::wait_idle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return running_ == 0; });
  reap_locked();
}

std::size_t TaskRunner::running() const {
  std::lock_guard lock(mutex_);
  return running_;
}

}  // namespace quarn::framework
