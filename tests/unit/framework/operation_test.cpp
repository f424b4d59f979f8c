#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "framework/operation.h"
#include "framework/operation_faults.h"
#include "framework/parallel.h"
#include "json/json.h"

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

TEST(Phase, TurnsDoneOfTotalIntoAPercent) {
  constexpr std::uint64_t most = UINT64_MAX;
  struct Case {
    std::uint64_t done, total;
    std::uint8_t start, span;
    unsigned expected;
  } cases[] = {
      {0, 0, 5, 15, 20},
      {0, 0, 35, 30, 65},
      {0, 0, 65, 33, 98},  // nothing to do: the phase's end
      {1, 1, 5, 15, 20},   // the client jar alone
      {1, 2, 35, 30, 50},
      {1, 3, 35, 30, 45},
      {2, 3, 65, 33, 87},
      {3, 3, 65, 33, 98},
      {1, 8, 65, 33, 69},   // 69.125
      {1, 16, 35, 30, 37},  // 36.875
      {1, 4, 0, 2, 1},      // a half rounds up
      {3, 25, 5, 40, 10},   // 4.8 files' worth of a pack
      {9, 4, 5, 40, 45},    // past the total: the end
      {0, 1000, 12, 68, 12},
      {7, 1000, 12, 68, 12},
      {8, 1000, 12, 68, 13},
      {1, most, 12, 68, 12},
      {most - 1, most, 12, 68, 80},       // no overflow near the largest count
      {most / 2, most, 0, 255, 127},      // 127.4999…
      {most / 2 + 1, most, 0, 255, 128},  // 127.5000…
  };
  for (const auto& c : cases)
    EXPECT_EQ((Phase{"", c.start, c.span}.at(c.done, c.total)), c.expected)
        << c.done << "/" << c.total << " of " << unsigned{c.start} << "+" << unsigned{c.span};
  // Rounded down: a point only once it is reached, the end only at the total.
  const Phase java{"", 12, 68};
  EXPECT_EQ(java.at(29, 1000, Rounding::Down), 13);  // 13.972
  EXPECT_EQ(java.at(30, 1000, Rounding::Down), 14);  // 14.04
  EXPECT_EQ(java.at(999, 1000, Rounding::Down), 79);
  EXPECT_EQ(java.at(1000, 1000, Rounding::Down), 80);
  EXPECT_EQ(java.at(5000, 1000, Rounding::Down), 80);
  EXPECT_EQ(java.at(most - 1, most, Rounding::Down), 79);
  // Small counts, where the plain product cannot overflow, give that product's quotient.
  for (std::uint64_t total = 1; total <= 150; ++total)
    for (std::uint64_t done = 0; done < total; ++done)
      for (unsigned span = 0; span <= 255; span += 17) {
        const Phase phase{"", 0, static_cast<std::uint8_t>(span)};
        ASSERT_EQ(phase.at(done, total), (2 * done * span + total) / (2 * total)) << done << "/" << total;
        ASSERT_EQ(phase.at(done, total, Rounding::Down), done * span / total) << done << "/" << total;
      }
  // A percent of a whole is the same rule with a total of 100.
  EXPECT_EQ(PercentSpan{}.nested(47, 100).at(35), (Phase{"", 47, 53}.at(35, 100)));
}

TEST(Phase, FillsItsPlaceholdersInOrderAndKeepsTheRest) {
  const Phase phase{"Descargando Java {} ({} / {} MB)", 12, 68};
  EXPECT_EQ(phase.shown({"17", "3.5", "96.9"}), "Descargando Java 17 (3.5 / 96.9 MB)");
  EXPECT_EQ(phase.shown({"17"}), "Descargando Java 17 ({} / {} MB)");
  EXPECT_EQ((Phase{"Instalado", 100, 0}.shown({"sobra"})), "Instalado");
  EXPECT_EQ(phase.end(), 80);
}

TEST(OperationFaults, EveryThrownFaultBecomesAFailureInTheOperationsWords) {
  constexpr FaultTexts words{.thrown = "Error interno durante la instalación: {}",
                             .unknown = "Error interno durante la instalación.",
                             .out_of_memory = "Memoria insuficiente durante la instalación."};
  constexpr FaultTexts no_memory_text{.thrown = "Fallo: {}", .unknown = "Fallo: excepción desconocida"};
  const auto thrown = [](const FaultTexts& texts, auto fault) {
    return catch_operation_faults(texts, [&]() -> Result<int> { throw fault; }).error();
  };
  // The system's and the libraries' own words are English: the user gets Spanish ones.
  EXPECT_EQ(
      thrown(words, std::filesystem::filesystem_error("cannot create directory",
                                                      std::make_error_code(std::errc::no_space_on_device))),
      "Error interno durante la instalación: no queda espacio en el disco");
  EXPECT_EQ(thrown(words, std::out_of_range("vector::_M_range_check")),
            "Error interno durante la instalación: fallo interno inesperado");
  EXPECT_EQ(thrown(words, std::bad_alloc()), "Memoria insuficiente durante la instalación.");
  EXPECT_EQ(thrown(words, 42), "Error interno durante la instalación.");
  EXPECT_EQ(thrown(no_memory_text, std::bad_alloc()), "Fallo: memoria insuficiente");
  EXPECT_EQ(thrown(no_memory_text, 42), "Fallo: excepción desconocida");
  EXPECT_EQ(*catch_operation_faults(words, []() -> Result<int> { return 7; }), 7);

  // The frame hands every outcome, a caught fault included, to its end, once.
  std::vector<std::string> ends;
  const auto end = [&](const Result<int>& outcome) {
    ends.push_back(outcome ? std::to_string(*outcome) : outcome.error());
  };
  EXPECT_EQ(*run_operation(
                words, []() -> Result<int> { return 7; }, end),
            7);
  EXPECT_FALSE(
      run_operation(
          words, []() -> Result<int> { throw std::system_error(EACCES, std::generic_category()); }, end)
          .ok());
  EXPECT_EQ(ends, (std::vector<std::string>{"7", "Error interno durante la instalación: permiso denegado"}));
}

TEST(OperationReporter, PlacesEachPhaseOnItsSpanAndSendsTheEvent) {
  std::vector<OperationEvent> sent;
  const OperationReporter game([&](const OperationEvent& e) { sent.push_back(e); },
                               PercentSpan{}.nested(47, 100));
  game.step({"Descargando cliente de Minecraft", 5, 15}, {}, "client.jar");
  game.progress({"Descargando ({})", 5, 40}, 3, 25, {"3/25"}, "a.jar");
  game.succeeded({"Java {} instalado", kFinishedPercent, 0}, {"17"}, "/java");
  game.failed("Error de instalación", "sin red");
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[0].status, OperationStatus::Working);
  EXPECT_EQ(sent[0].phase, "Descargando cliente de Minecraft");
  EXPECT_EQ(sent[0].percent, 50);
  EXPECT_EQ(sent[0].file, "client.jar");
  EXPECT_EQ(sent[1].phase, "Descargando (3/25)");
  EXPECT_EQ(sent[1].percent, 52);
  EXPECT_EQ(sent[2].status, OperationStatus::Succeeded);
  EXPECT_EQ(sent[2].phase, "Java 17 instalado");
  EXPECT_EQ(sent[2].percent, 100);
  EXPECT_FALSE(sent[2].error);
  EXPECT_EQ(sent[3].status, OperationStatus::Failed);
  EXPECT_EQ(sent[3].percent, 47);  // the bar's empty end on a nested span: where the parent stood
  EXPECT_EQ(sent[3].error, "sin red");
  EXPECT_EQ(json::enum_name(OperationStatus::Working), "installing");
  EXPECT_EQ(json::enum_name(OperationStatus::Succeeded), "installed");
  EXPECT_EQ(json::enum_name(OperationStatus::Failed), "error");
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

constexpr FaultTexts fault_words{.thrown = "falló: {}", .unknown = "falló: ?"};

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
                                       .faults = fault_words});
    EXPECT_TRUE(done.ok());
    EXPECT_EQ(ran, 30);
    EXPECT_EQ(watch.most, static_cast<int>(slots)) << slots;
    if (slots == 1) {
      for (std::size_t i = 0; i < watch.order.size(); ++i) EXPECT_EQ(watch.order[i], i);
    }
  }
  EXPECT_TRUE(run_in_parallel({.count = 0, .slots = 4, .job = nullptr, .faults = fault_words}).ok());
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
                                         throw std::system_error(EROFS, std::generic_category());
                                       }
                                       if (i == 40) return fail("cuarenta");
                                       return {};
                                     },
                                     .faults = fault_words});
  EXPECT_EQ(done.error(), "falló: el disco es de solo lectura");
  EXPECT_EQ(ran, 60);
}

TEST(RunInParallel, ReportsEachSuccessInTheOrderOfTheCounts) {
  // Jobs end in any order; the reports count up all the same. A failed or thrown job counts as
  // ended but is not reported.
  for (int round = 0; round < 20; ++round) {
    std::vector<std::pair<std::size_t, std::size_t>> reports;
    const auto done = run_in_parallel(
        {.count = 40,
         .slots = 8,
         .job = [](std::size_t i) -> Result<void> {
           if (i == 5) return fail("cinco");
           if (i == 9) throw std::runtime_error("nueve");
           return {};
         },
         .faults = fault_words,
         .on_success = [&](std::size_t i, std::size_t ended) { reports.emplace_back(i, ended); }});
    EXPECT_EQ(done.error(), "cinco");
    ASSERT_EQ(reports.size(), 38u);
    std::size_t last_finished = 0;
    for (std::size_t n = 0; n < reports.size(); ++n) {
      const auto& [i, ended] = reports[n];
      EXPECT_NE(i, 5u);
      EXPECT_NE(i, 9u);
      EXPECT_GT(ended, last_finished);
      EXPECT_GE(ended, n + 1);  // this report's success and every one before it
      EXPECT_LE(ended, n + 3);  // and at most the two failures
      last_finished = ended;
    }
  }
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
                               .faults = fault_words,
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
