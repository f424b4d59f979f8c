#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

#include "framework/operation.h"
#include "framework/parallel.h"

namespace operation_test {

using namespace quarn;
using namespace quarn::framework;

TEST(PercentSpan, AWholeOperationShowsItsOwnPercentsAndANestedOneContinuesItsParents) {
  const PercentSpan whole;
  for (unsigned p = 0; p <= 100; ++p) EXPECT_EQ(whole.at(p), p);
  EXPECT_EQ(whole.at(150), 100);

  // A game installation inside a modpack that stood at 47: its own 2 … 98 go on from there,
  // never back to the start, and its end is the modpack's end.
  const PercentSpan game = whole.nested(47, 100);
  struct Case {
    unsigned own, shown;
  } cases[] = {{0, 47}, {2, 48}, {5, 50}, {20, 58}, {35, 66}, {65, 81}, {98, 99}, {100, 100}};
  for (const auto& c : cases) EXPECT_EQ(game.at(c.own), c.shown) << c.own;
  unsigned last = 0;
  for (unsigned p = 0; p <= 100; ++p) {
    EXPECT_GE(game.at(p), last) << p;
    last = game.at(p);
  }
  // Nesting composes: a quarter of the scale inside the game's part.
  EXPECT_EQ(game.nested(0, 25).at(100), game.at(25));
}

TEST(Phase, FillsItsPlaceholdersInOrderAndKeepsTheRest) {
  const Phase phase{"Descargando Java {} ({} / {} MB)", 12, 68};
  EXPECT_EQ(phase.shown({"17", "3.5", "96.9"}), "Descargando Java 17 (3.5 / 96.9 MB)");
  EXPECT_EQ(phase.shown({"17"}), "Descargando Java 17 ({} / {} MB)");
  EXPECT_EQ((Phase{"Instalado", 100, 0}.shown({"sobra"})), "Instalado");
  EXPECT_EQ(phase.end(), 80);
}

TEST(InstallFaults, EveryThrownFaultBecomesTheOneInternalErrorText) {
  const auto thrown = [](auto fault) {
    return catch_install_faults([&]() -> Result<int> { throw fault; }).error();
  };
  EXPECT_EQ(thrown(std::runtime_error("disco lleno")), "Error interno durante la instalación: disco lleno");
  EXPECT_EQ(thrown(std::bad_alloc()), "Memoria insuficiente durante la instalación.");
  EXPECT_EQ(thrown(42), "Error interno durante la instalación.");
  EXPECT_EQ(*catch_install_faults([]() -> Result<int> { return 7; }), 7);
}

namespace {

// Jobs that watch how many run at once; each waits until `gate` are in flight (or every job has
// started), so the bound is reached on a busy machine too.
struct Watch {
  std::mutex mutex;
  std::condition_variable changed;
  int in_flight = 0, most = 0, started = 0;
  std::vector<std::size_t> order;
  int gate = 0;
  int total = 0;

  void enter(std::size_t i) {
    std::unique_lock lock(mutex);
    order.push_back(i);
    ++started;
    most = std::max(most, ++in_flight);
    changed.notify_all();
    if (gate > 0)
      changed.wait_for(lock, std::chrono::seconds(10), [&] { return in_flight >= gate || started == total; });
  }
  void leave() {
    std::lock_guard lock(mutex);
    --in_flight;
  }
};

std::string fault_words(const std::exception* fault) {
  return std::string("falló: ") + (fault ? fault->what() : "?");
}

}  // namespace

TEST(RunInParallel, BoundsTheJobsInFlightAndRunsEveryOne) {
  for (const std::size_t slots : {1u, 4u, 10u}) {
    Watch watch;
    watch.gate = static_cast<int>(slots);
    watch.total = 30;
    std::atomic<int> ran{0};
    const auto done = run_in_parallel({.count = 30,
                                       .slots = slots,
                                       .job = [&](std::size_t i) -> Result<void> {
                                         watch.enter(i);
                                         ++ran;
                                         watch.leave();
                                         return {};
                                       },
                                       .fault_text = fault_words});
    EXPECT_TRUE(done.ok());
    EXPECT_EQ(ran, 30);
    EXPECT_EQ(watch.most, static_cast<int>(slots)) << slots;
    if (slots == 1) {
      for (std::size_t i = 0; i < watch.order.size(); ++i) EXPECT_EQ(watch.order[i], i);
    }
  }
  EXPECT_TRUE(run_in_parallel({.count = 0, .slots = 4, .job = nullptr, .fault_text = fault_words}).ok());
}

TEST(RunInParallel, AnswersTheFirstFailureInJobOrderAfterEveryJobEnded) {
  // Job 40 fails first in time; job 3 fails later but comes first in the list. A thrown fault
  // is a failure in words of the caller's.
  std::atomic<int> ran{0};
  const auto done = run_in_parallel({.count = 60,
                                     .slots = 8,
                                     .job = [&](std::size_t i) -> Result<void> {
                                       ++ran;
                                       if (i == 3) {
                                         std::this_thread::sleep_for(std::chrono::milliseconds(50));
                                         throw std::runtime_error("tres");
                                       }
                                       if (i == 40) return fail("cuarenta");
                                       return {};
                                     },
                                     .fault_text = fault_words});
  EXPECT_EQ(done.error(), "falló: tres");
  EXPECT_EQ(ran, 60);
}

TEST(RunInParallel, EachStartedThreadRunsItsEndHook) {
  std::mutex mutex;
  std::vector<std::thread::id> ended;
  const auto caller = std::this_thread::get_id();
  Watch watch;
  watch.gate = 4;
  watch.total = 8;
  ASSERT_TRUE(run_in_parallel({.count = 8,
                               .slots = 4,
                               .job = [&](std::size_t i) -> Result<void> {
                                 watch.enter(i);
                                 watch.leave();
                                 return {};
                               },
                               .fault_text = fault_words,
                               .on_thread_end =
                                   [&] {
                                     std::lock_guard lock(mutex);
                                     ended.push_back(std::this_thread::get_id());
                                   }})
                  .ok());
  // The caller is one of the four workers; the three threads started for the others clean up.
  EXPECT_EQ(ended.size(), 3u);
  for (const auto& id : ended) EXPECT_NE(id, caller);
}

}  // namespace operation_test
