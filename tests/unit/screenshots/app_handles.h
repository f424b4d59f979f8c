#pragma once
// App handles for the cases a recorder cannot show: no data directory, an opener that fails.
#include "support/event_recorder.h"

namespace quarn::test {

class NoDataDir : public EventRecorder {
 public:
  std::filesystem::path data_dir() const override { return {}; }
};

class FailingOpener : public EventRecorder {
 public:
  using EventRecorder::EventRecorder;
  Result<void> open_path(const std::filesystem::path&) override { return fail("no hay aplicación asociada"); }
};

}  // namespace quarn::test
