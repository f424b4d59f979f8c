#pragma once
// A disk whose flushes of one kind fail while the object lives, as a failing disk answers them
// (EIO by default); the real calls come back with its end.
#include <cerrno>
#include <filesystem>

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

// The same for the flushes of one folder (named by its path now): the flush of a change made
// there fails, those of every other folder go through.
class FailingFolderFlushes {
 public:
  explicit FailingFolderFlushes(const std::filesystem::path& folder, int error_number = EIO) {
    platform::set_folder_flush_failure_for_tests(folder, error_number);
  }
  ~FailingFolderFlushes() { platform::set_folder_flush_failure_for_tests({}, 0); }
  FailingFolderFlushes(const FailingFolderFlushes&) = delete;
  FailingFolderFlushes& operator=(const FailingFolderFlushes&) = delete;
};

}  // namespace quarn::test
