/*
 * Sends a running and a failed report through report_install_progress into a recording app, then
 * checks the JSON that arrives under the install-progress event name.
 */
#include <gtest/gtest.h>

#include "install/progress.h"
#include "support/event_recorder.h"

namespace progress_test {

using quarn::framework::OperationStatus;

// The event every installation reports through; these are the properties the batches rely on.
TEST(InstallProgressEvent, PayloadAndPercentCap) {
  quarn::test::EventRecorder app;
  // 150 goes in and 100 must come out, so the cap sits in the reporting function and not in its
  // callers.
  quarn::install::report_install_progress(app, "id-1", OperationStatus::Working, "Fase", 150, "f.jar",
                                          std::nullopt);
  quarn::install::report_install_progress(app, "id-1", OperationStatus::Failed, "Error de instalación", 0, "",
                                          std::string("mal"));
  auto events = app.events_named("install-progress");
  ASSERT_EQ(events.size(), 2u);
  // Whole objects are compared, so an extra or missing member fails as surely as a wrong value.
  EXPECT_EQ(events[0].payload,
            nlohmann::json::parse(R"({"instanceId":"id-1","status":"installing","phase":"Fase",
      "percent":100,"currentFile":"f.jar","error":null})"));
  EXPECT_TRUE(events[0].payload.at("error").is_null());
  EXPECT_EQ(events[1].payload.at("error"), "mal");
  EXPECT_EQ(events[1].payload.at("percent"), 0);
}

}  // namespace progress_test
