// A page of another origin in the main view reaches no command: the bridge answers every
// call with the ACL refusal, and the dispatcher never sees it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include "framework/app_context.h"
#include "framework/qt/bridge.h"
#include "framework/qt/main_window.h"
#include "support/event_recorder.h"

using namespace quarn;

namespace {

const framework::AssetTable kEmpty{};

// Loads a page under a foreign base URL, then calls the bridge directly and checks both the reply
// and that the dispatcher stayed idle.
TEST(BridgeOrigin, RefusesProgramCommandsFromAnotherOrigin) {
  framework::AssetSet assets(kEmpty);
  framework::AppContext context = framework::build_app_context(assets);
  int dispatched = 0;
  framework::qt::DispatchFn dispatch = [&](framework::Invocation,
                                           std::function<void(bool, nlohmann::json)> reply) {
    // This stub would answer with success, so a call that got through would show in the counter
    // and in the reply.
    ++dispatched;
    reply(true, "0.2.0");
    return true;
  };
  test::EventRecorder app;
  framework::StateRegistry states;
  framework::qt::MainWindow window;
  // The window owns the profile and is declared before the page, so the page is destroyed first; a
  // profile must outlive its pages.
  QWebEnginePage page(new QWebEngineProfile(&window));
  QSignalSpy loaded(&page, &QWebEnginePage::loadFinished);
  page.setHtml(QStringLiteral("<p>other origin</p>"), QUrl(QStringLiteral("https://evil.example/")));
  ASSERT_TRUE(loaded.wait(20000));

  framework::qt::Bridge bridge(context, dispatch, app, states, window, page);
  QSignalSpy replied(&bridge, &framework::qt::Bridge::replied);
  for (const char* command : {"get_app_version", "list_instances", "plugin:window|minimize"}) {
    bridge.invoke(QStringLiteral("7"), QString::fromLatin1(command), QStringLiteral("{}"));
    // There is no wait, so the refusal must be emitted within invoke itself. takeFirst then
    // empties the spy for the next command.
    ASSERT_EQ(replied.count(), 1) << command;
    auto args = replied.takeFirst();
    EXPECT_EQ(args.at(0).toString(), QStringLiteral("7"));
    EXPECT_FALSE(args.at(1).toBool());
    // The inner quotes belong to the expected text: the reply is a JSON string.
    EXPECT_EQ(args.at(2).toString().toStdString(),
              "\"Command " + std::string(command) + " not allowed by ACL\"");
  }
  EXPECT_EQ(dispatched, 0);
}

}  // namespace

int main(int argc, char** argv) {
  // Qt needs the application object before any widget or web page is created.
  QApplication qt_app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
