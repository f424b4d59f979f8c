#include <gtest/gtest.h>

#include "install/progress.h"
#include "support/event_recorder.h"

namespace progress_test {

using namespace quarn::install;

TEST(InstallPercent, EmptyBatchesLandAtTheirEnd) {
  struct Case {
    float start, span;
    unsigned expected;
  };
  const Case cases[] = {{5, 15, 20},   {35, 30, 65},    {65, 33, 98}, {0, 0.5f, 1},
                        {0, 0.49f, 0}, {200, 100, 255}, {-10, 5, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(empty_batch_percent(c.start, c.span), c.expected) << c.start << "+" << c.span;
}

TEST(InstallPercent, FinishedDownloads) {
  struct Case {
    std::uint64_t done, total;
    float start, span;
    unsigned expected;
  };
  const Case cases[] = {
      {1, 1, 5, 15, 20},   // the client jar alone
      {1, 2, 35, 30, 50},  // halfway through the libraries
      {1, 3, 35, 30, 45},  {2, 3, 65, 33, 87}, {3, 3, 65, 33, 98}, {1, 8, 65, 33, 69},  // 69.125
      {1, 16, 35, 30, 37},                                                              // 36.875
      {1, 4, 0, 2, 1},     // 0.5 rounds away from zero
      {1, 1, 90, 33, 99},  // never above 99 from a download
  };
  for (const auto& c : cases)
    EXPECT_EQ(finished_download_percent(c.done, c.total, c.start, c.span), c.expected)
        << c.done << "/" << c.total << " of " << c.start << "+" << c.span;
}

// The event every installation reports through; these are the properties the batches rely on.
TEST(InstallProgressEvent, PayloadAndPercentCap) {
  quarn::test::EventRecorder app;
  quarn::install::report_install_progress(app, "id-1", "installing", "Fase", 150, "f.jar", std::nullopt);
  quarn::install::report_install_progress(app, "id-1", "error", "Error de instalación", 0, "",
                                          std::string("mal"));
  auto events = app.events_named("install-progress");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].payload,
            nlohmann::json::parse(R"({"instanceId":"id-1","status":"installing","phase":"Fase",
      "percent":100,"currentFile":"f.jar","error":null})"));
  EXPECT_TRUE(events[0].payload.at("error").is_null());
  EXPECT_EQ(events[1].payload.at("error"), "mal");
  EXPECT_EQ(events[1].payload.at("percent"), 0);
}

}  // namespace progress_test
