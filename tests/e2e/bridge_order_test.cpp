// A command's answer leaves the bridge after every event the command emitted before it: events
// held back by the gap between batches, and the pieces of a heavy batch, are sent first. A game's
// log lines (a stream) are the one exception: alone, they keep their own pace and the answer
// passes them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "framework/app_context.h"
#include "framework/qt/app_page.h"
#include "framework/qt/bridge.h"
#include "framework/qt/main_window.h"
#include "support/event_recorder.h"

namespace bridge_order_test {

using namespace quarn;
using framework::qt::Bridge;

const framework::AssetTable kEmpty{};

// One thing the command does, on its own thread as every command does.
struct Step {
  enum Kind { Emit, LogLine, AwaitCrossed, Answer } kind;
  std::string name;
  std::size_t bytes = 0;  // of the event's payload
};

Step emit(std::string name, std::size_t bytes = 10) {
  return {Step::Emit, std::move(name), bytes};
}
Step log_line(std::string name) {
  return {Step::LogLine, std::move(name), 10};
}
// Waits until the event has crossed to the page: the next batch then waits for the gap after it.
Step await_crossed(std::string name) {
  return {Step::AwaitCrossed, std::move(name), 0};
}
const Step kAnswer{Step::Answer, "", 0};

// What crossed to the page, in order: event names, and "answer" for the command's answer.
class Crossings {
 public:
  void add(const std::string& what) {
    std::lock_guard lock(mutex_);
    seen_.push_back(what);
    changed_.notify_all();
  }
  void await(const std::string& what) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(20),
                      [&] { return std::find(seen_.begin(), seen_.end(), what) != seen_.end(); });
  }
  std::vector<std::string> seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> seen_;
};

std::vector<std::string> run_command(QWebEnginePage& page, const std::vector<Step>& steps,
                                     std::size_t expected) {
  framework::AssetSet assets(kEmpty);
  framework::AppContext context = framework::build_app_context(assets);
  test::EventRecorder app;
  framework::StateRegistry states;
  framework::qt::MainWindow window;
  Bridge* bridge = nullptr;  // the command emits straight to it, as the shell's handle does
  Crossings crossings;
  std::thread command;
  framework::qt::DispatchFn dispatch = [&](framework::Invocation,
                                           std::function<void(bool, nlohmann::ordered_json)> reply) {
    command = std::thread([&steps, &crossings, bridge, reply] {
      for (const Step& step : steps) {
        const nlohmann::ordered_json payload = std::string(step.bytes, 'x');
        switch (step.kind) {
          case Step::Emit:
            bridge->emit_event(step.name, payload);
            break;
          case Step::LogLine:
            bridge->emit_stream_event(step.name, payload, {.keep = 500});
            break;
          case Step::AwaitCrossed:
            crossings.await(step.name);
            break;
          case Step::Answer:
            reply(true, "hecho");
            break;
        }
      }
    });
    return true;
  };
  Bridge real(context, dispatch, app, states, window, page);
  bridge = &real;
  // The names are read straight from the batch, `["name",payload]` after `[` or `,`: the
  // payloads here are runs of 'x', so a name is every string that follows `["`. Converting and
  // parsing a 4 MiB batch would spend the gap this test measures on a busy machine.
  QObject::connect(&real, &Bridge::emitted, [&](const QString& batch) {
    for (qsizetype at = batch.indexOf(u"[\""); at >= 0; at = batch.indexOf(u"[\"", at)) {
      const qsizetype name = at + 2;
      const qsizetype end = batch.indexOf(u'"', name);
      crossings.add(batch.sliced(name, end - name).toStdString());
      at = end;
    }
  });
  QObject::connect(&real, &Bridge::replied,
                   [&](const QString&, bool, const QString&) { crossings.add("answer"); });

  real.invoke(QStringLiteral("1"), QStringLiteral("run"), QStringLiteral("{}"));
  QElapsedTimer clock;
  clock.start();
  while (crossings.seen().size() < expected && clock.elapsed() < 20'000) QTest::qWait(5);
  QTest::qWait(50);  // nothing more crosses
  command.join();
  return crossings.seen();
}

class BridgeOrder : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    profile_ = new QWebEngineProfile();
    page_ = new QWebEnginePage(profile_);
    QSignalSpy loaded(page_, &QWebEnginePage::loadFinished);
    page_->setHtml(QStringLiteral("<p>app</p>"), QUrl(QStringLiteral("quarn://app/")));
    ASSERT_TRUE(loaded.wait(20'000));
    ASSERT_TRUE(framework::qt::is_app_origin(page_->url())) << page_->url().toString().toStdString();
  }
  static void TearDownTestSuite() {
    delete page_;
    delete profile_;
  }
  static QWebEngineProfile* profile_;
  static QWebEnginePage* page_;
};
QWebEngineProfile* BridgeOrder::profile_ = nullptr;
QWebEnginePage* BridgeOrder::page_ = nullptr;

TEST_F(BridgeOrder, AnAnswerLeavesAfterTheEventsEmittedBeforeIt) {
  constexpr std::size_t kMiB = 1024 * 1024;
  struct Case {
    std::string what;
    std::vector<Step> steps;
    std::vector<std::string> crossed;
  } cases[] = {
      // A megabyte holds the next batch back for half a second.
      {"events waiting for the gap after a batch",
       {emit("big", kMiB), await_crossed("big"), emit("one"), emit("two"), kAnswer},
       {"big", "one", "two", "answer"}},
      {"a heavy batch crossing in pieces",
       {emit("a", 300 * 1024), emit("b", 300 * 1024), emit("c", 300 * 1024), kAnswer},
       {"a", "b", "c", "answer"}},
      {"log lines before an event leave with it",
       {emit("big", kMiB), await_crossed("big"), log_line("line"), emit("state"), kAnswer},
       {"big", "line", "state", "answer"}},
      // Four megabytes hold the next batch back for two seconds; the answer does not wait.
      {"log lines alone are passed",
       {emit("big", 4 * kMiB), await_crossed("big"), log_line("line-1"), log_line("line-2"), kAnswer},
       {"big", "answer", "line-1", "line-2"}},
  };
  for (const auto& c : cases) EXPECT_EQ(run_command(*page_, c.steps, c.crossed.size()), c.crossed) << c.what;
}

}  // namespace bridge_order_test

int main(int argc, char** argv) {
  QApplication qt_app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
