/*
 * Counts the bytes held under one mutex: taking blocks until the request fits, and a lease's end
 * gives back and wakes the waiters.
 */
#include "screenshots/memory_budget.h"

#include <algorithm>

namespace quarn::screenshots {

MemoryBudget::Lease& MemoryBudget::Lease::operator=(Lease&& other) noexcept {
  if (this != &other) {
    end();
    budget_ = other.budget_;
    bytes_ = other.bytes_;
    other.budget_ = nullptr;
  }
  return *this;
}

void MemoryBudget::Lease::end() {
  if (budget_) budget_->give_back(bytes_);
  budget_ = nullptr;
}

MemoryBudget::Lease MemoryBudget::take(std::uint64_t bytes) {
  // Uncapped, a request above the capacity would wait forever.
  bytes = std::min(bytes, capacity_);
  std::unique_lock lock(mutex_);
  freed_.wait(lock, [&] { return held_ + bytes <= capacity_; });
  held_ += bytes;
  peak_ = std::max(peak_, held_);
  return Lease(this, bytes);
}

std::uint64_t MemoryBudget::peak() const {
  std::lock_guard lock(mutex_);
  return peak_;
}

void MemoryBudget::give_back(std::uint64_t bytes) {
  {
    std::lock_guard lock(mutex_);
    held_ -= bytes;
  }
  // All are woken: waiters want different amounts, so one alone might not fit.
  freed_.notify_all();
}

}  // namespace quarn::screenshots
