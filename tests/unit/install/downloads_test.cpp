/*
 * Runs download_all_verified with doubles that fetch nothing and with a recorder in place of the
 * app's event channel. The batch calls the double once per job, possibly from several threads, and
 * each success becomes an install-progress event whose percent lies on the phase's start and span.
 * Failures emit no event and come back as the result. The tests read the counters and events after
 * the batch has returned.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "install/downloads.h"
#include "support/event_recorder.h"

namespace downloads_test {

using namespace quarn;
using namespace quarn::install;

namespace {

// The doubles read only the label, so the other fields are mere filling. Labels count from zero:
// make_jobs(3) ends with job2.
std::vector<DownloadJob> make_jobs(std::size_t n) {
  std::vector<DownloadJob> jobs;
  for (std::size_t i = 0; i < n; ++i)
    jobs.push_back(
        {"https://x/" + std::to_string(i), "/tmp/none", std::string(40, 'a'), "job" + std::to_string(i)});
  return jobs;
}

// A download double that watches how many run at once and which ones started. With `gate`
// set, each download waits until `gate` downloads are in flight (or every job has started), so
// the bound is reached on a busy machine too.
struct Watcher {
  // Held for each change of the counters; the tests read them without it, once the batch has
  // returned.
  std::mutex mutex;
  std::condition_variable changed;
  int in_flight = 0;
  int max_in_flight = 0;
  int finished = 0;
  std::vector<std::string> started;
  std::vector<int> finished_when_started;  // per start, how many had finished by then
  std::set<std::string> failing;
  // Time each download stays in flight; zero makes many of them end close together.
  std::chrono::milliseconds hold{5};
  int gate = 0;
  std::size_t total = 0;

  // The function keeps a pointer to this watcher, which must outlive the batch and stay where it
  // is.
  DownloadFn fn() {
    return [this](const DownloadJob& job) -> Result<void> {
      {
        std::unique_lock lock(mutex);
        started.push_back(job.label);
        finished_when_started.push_back(finished);
        max_in_flight = std::max(max_in_flight, ++in_flight);
        changed.notify_all();
        // Waiting releases the lock, so other downloads can enter. The second condition lets the
        // last jobs through when too few remain to fill the gate, and the time limit turns a bound
        // that is never reached into a failed check instead of a hang.
        if (gate > 0)
          changed.wait_for(lock, std::chrono::seconds(10),
                           [&] { return in_flight >= gate || started.size() == total; });
      }
      // Slept without the lock, or the downloads would hold each other up.
      std::this_thread::sleep_for(hold);
      std::lock_guard lock(mutex);
      --in_flight;
      ++finished;
      // Decided after the counting, so finished includes the failed downloads.
      if (failing.count(job.label)) return fail("falló " + job.label);
      return {};
    };
  }
};

}  // namespace

TEST(DownloadBatch, EmptyBatchEmitsOneEventAtItsEnd) {
  test::EventRecorder app;
  Watcher w;
  // With no jobs the phase is complete at once: 65 + 33 = 98.
  ASSERT_TRUE(download_all_verified(install_reporter(app, "id"), w.fn(),
                                    {"Verificando recursos (Assets)", 65, 33}, {})
                  .ok());
  auto events = app.events_named("install-progress");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].payload.at("percent"), 98);
  EXPECT_EQ(events[0].payload.at("currentFile"), "");
  EXPECT_EQ(events[0].payload.at("phase"), "Verificando recursos (Assets)");
  EXPECT_TRUE(events[0].payload.at("error").is_null());
}

TEST(DownloadBatch, AtMostTwelveInFlightAndTheThirteenthWaits) {
  test::EventRecorder app;
  Watcher w;
  auto jobs = make_jobs(40);
  // Makes the first twelve wait for each other, so the maximum is really reached and not just
  // never passed.
  w.gate = 12;
  w.total = jobs.size();
  ASSERT_TRUE(download_all_verified(install_reporter(app, "id"), w.fn(), {"fase", 35, 30}, jobs).ok());
  EXPECT_EQ(w.max_in_flight, 12);
  ASSERT_EQ(w.started.size(), 40u);
  // Index 12 is the thirteenth start: it can only come after one of the first twelve has finished.
  for (std::size_t i = 12; i < w.started.size(); ++i) EXPECT_GE(w.finished_when_started[i], 1) << i;

  auto events = app.events_named("install-progress");
  ASSERT_EQ(events.size(), 40u);
  // A set sorts its values, so its two ends are the lowest and highest percent shown.
  std::set<int> percents;
  for (const auto& e : events) {
    EXPECT_EQ(e.payload.at("status"), "installing");
    percents.insert(e.payload.at("percent").get<int>());
  }
  EXPECT_EQ(*percents.rbegin(), 65);  // the last finished download lands on start + span
  EXPECT_GE(*percents.begin(), 35);
}

// Downloads that end together must still report in the order of their counts: the bar of the
// card never goes back.
TEST(DownloadBatch, TheBarNeverGoesBackWhileManyEndAtOnce) {
  // The order in which threads end is left to chance, so one round could pass by luck.
  for (int round = 0; round < 50; ++round) {
    test::EventRecorder app;
    Watcher w;
    w.hold = std::chrono::milliseconds(0);
    ASSERT_TRUE(
        download_all_verified(install_reporter(app, "id"), w.fn(), {"fase", 0, 90}, make_jobs(100)).ok());
    int last = 0;
    for (const auto& e : app.events_named("install-progress")) {
      const int percent = e.payload.at("percent").get<int>();
      ASSERT_GE(percent, last) << "round " << round;
      last = percent;
    }
    EXPECT_EQ(last, 90);
  }
}

TEST(DownloadBatch, ReportsTheFirstFailureInJobOrderAfterAllEnded) {
  test::EventRecorder app;
  Watcher w;
  // job2 comes first in the list, so it is the one named whichever of the two ended first.
  w.failing = {"job49", "job2"};
  auto jobs = make_jobs(100);
  auto r = download_all_verified(install_reporter(app, "id"), w.fn(), {"fase", 65, 33}, jobs);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "falló job2");
  EXPECT_EQ(w.finished, 100);
  // Failures emit nothing but still count: the last events reach the batch's end.
  auto events = app.events_named("install-progress");
  // 100 jobs less the two failures.
  EXPECT_EQ(events.size(), 98u);
  for (const auto& e : events) EXPECT_NE(e.payload.at("currentFile"), "job2");
}

TEST(DownloadBatch, SingleJobBatches) {
  test::EventRecorder ok_app;
  Watcher ok;
  ASSERT_TRUE(download_all_verified(install_reporter(ok_app, "id"), ok.fn(),
                                    {"Descargando cliente de Minecraft", 5, 15}, make_jobs(1))
                  .ok());
  auto events = ok_app.events_named("install-progress");
  ASSERT_EQ(events.size(), 1u);
  // One job of one reaches the phase's end: 5 + 15 = 20.
  EXPECT_EQ(events[0].payload.at("percent"), 20);
  EXPECT_EQ(events[0].payload.at("currentFile"), "job0");

  test::EventRecorder bad_app;
  Watcher bad;
  bad.failing = {"job0"};
  auto r = download_all_verified(install_reporter(bad_app, "id"), bad.fn(), {"fase", 5, 15}, make_jobs(1));
  EXPECT_EQ(r.error(), "falló job0");
  EXPECT_TRUE(bad_app.events().empty());
}

TEST(DownloadBatch, OneAtATimeKeepsListOrderAndAThrowingJobIsAnInternalErrorOrOutOfMemory) {
  test::EventRecorder app;
  Watcher w;
  w.hold = std::chrono::milliseconds(0);
  // The last argument bounds the downloads in flight; with 1 the order of starting is the order of
  // the list.
  ASSERT_TRUE(
      download_all_verified(install_reporter(app, "id"), w.fn(), {"fase", 0, 10}, make_jobs(5), 1).ok());
  EXPECT_EQ(w.started, (std::vector<std::string>{"job0", "job1", "job2", "job3", "job4"}));

  // A throw inside a job becomes the batch's error, and the exception's own text is replaced by
  // general words.
  DownloadFn throwing = [](const DownloadJob& job) -> Result<void> {
    if (job.label == "job1") throw std::runtime_error("boom");
    return {};
  };
  auto r = download_all_verified(install_reporter(app, "id"), throwing, {"fase", 0, 10}, make_jobs(3));
  EXPECT_EQ(r.error(), "Error interno en descarga paralela: fallo interno inesperado");

  // Running out of memory has a sentence of its own, without the parallel download prefix.
  DownloadFn out_of_memory = [](const DownloadJob& job) -> Result<void> {
    if (job.label == "job1") throw std::bad_alloc();
    return {};
  };
  r = download_all_verified(install_reporter(app, "id"), out_of_memory, {"fase", 0, 10}, make_jobs(3));
  EXPECT_EQ(r.error(), "Memoria insuficiente durante la instalación.");
}

TEST(DownloadBatch, AnEventChannelThatThrowsChangesNoOutcome) {
  struct ThrowingApp : test::EventRecorder {
    void emit(std::string_view, const nlohmann::ordered_json&) override {
      throw std::runtime_error("ventana cerrada");
    }
  } app;
  Watcher w;
  w.hold = std::chrono::milliseconds(0);
  EXPECT_TRUE(
      download_all_verified(install_reporter(app, "id"), w.fn(), {"fase", 35, 30}, make_jobs(20)).ok());
  EXPECT_EQ(w.finished, 20);
  // The empty batch sends its single event by itself, without a job, so a throw there needs its
  // own check.
  EXPECT_TRUE(download_all_verified(install_reporter(app, "id"), w.fn(), {"fase", 35, 30}, {}).ok());
  // A real failure must still come back as itself, not as the channel's exception.
  w.failing = {"job1"};
  EXPECT_EQ(
      download_all_verified(install_reporter(app, "id"), w.fn(), {"fase", 35, 30}, make_jobs(3)).error(),
      "falló job1");
}

}  // namespace downloads_test
