#pragma once
// Memory that several workers share: each holds what its step may cost while the step runs, and
// waits while the others hold too much for it to fit.
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace quarn::screenshots {

class MemoryBudget {
 public:
  explicit MemoryBudget(std::uint64_t capacity) : capacity_(capacity) {}
  MemoryBudget(const MemoryBudget&) = delete;
  MemoryBudget& operator=(const MemoryBudget&) = delete;

  // Bytes held until the lease ends; an empty lease holds nothing.
  class Lease {
   public:
    Lease() = default;
    Lease(Lease&& other) noexcept : budget_(other.budget_), bytes_(other.bytes_) { other.budget_ = nullptr; }
    Lease& operator=(Lease&& other) noexcept;
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    ~Lease() { end(); }
    void end();

   private:
    friend class MemoryBudget;
    Lease(MemoryBudget* budget, std::uint64_t bytes) : budget_(budget), bytes_(bytes) {}
    MemoryBudget* budget_ = nullptr;
    std::uint64_t bytes_ = 0;
  };

  // Waits until `bytes` fit beside what the others hold. More than the whole budget counts as the
  // whole budget: that step then runs alone.
  Lease take(std::uint64_t bytes);

  std::uint64_t capacity() const { return capacity_; }
  // The most that was ever held at once.
  std::uint64_t peak() const;

 private:
  void give_back(std::uint64_t bytes);

  const std::uint64_t capacity_;
  mutable std::mutex mutex_;
  std::condition_variable freed_;
  std::uint64_t held_ = 0;
  std::uint64_t peak_ = 0;
};

}  // namespace quarn::screenshots
