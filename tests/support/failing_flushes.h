#pragma once
// A disk whose flushes of one kind fail while the object lives, as a failing disk answers them
// (EIO by default); the real calls come back with its end.
#include <cerrno>

#include "platform/durable.h"

namespace quarn::test {

class FailingFlushes {
 public:
  explicit FailingFlushes(platform::FlushKind kind, int error_number = EIO) : kind_(kind) {
    platform::set_flush_failure_for_tests(kind, error_number);
  }
  ~FailingFlushes() { platform::set_flush_failure_for_tests(kind_, 0); }
  FailingFlushes(const FailingFlushes&) = delete;
  FailingFlushes& operator=(const FailingFlushes&) = delete;

 private:
  platform::FlushKind kind_;
};

}  // namespace quarn::test
