// The window dragged by the page's title bar follows the pointer's whole travel from the press,
// however late the page's request reaches the shell: requested while the button is held, after
// part of the drag, or only once the button is up again. A request names its press by its point on
// the screen, and one for a press before the last moves nothing. Events go to the real main window
// as the window system hands them (offscreen platform, which moves a window at once); requests go
// through the shell's window command as the page sends them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWindow>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/app_context.h"
#include "framework/qt/main_window.h"
#include "framework/qt/plugin_commands.h"
#include "support/event_recorder.h"

// A point as "(x, y)" in a failure.
void PrintTo(const QPoint& point, std::ostream* out) {
  *out << "(" << point.x() << ", " << point.y() << ")";
}

namespace window_drag_test {

using nlohmann::json;
using quarn::framework::qt::MainWindow;

const quarn::framework::AssetTable kEmpty{};

// One thing the hand or the page does.
struct Act {
  enum Kind { Press, Move, Release, RightPress, Request } kind;
  QPoint at{};  // on the screen, for the pointer's acts
  json args{};  // the page's request's
};

Act press(int x, int y) {
  return {Act::Press, {x, y}};
}
Act move(int x, int y) {
  return {Act::Move, {x, y}};
}
Act release(int x, int y) {
  return {Act::Release, {x, y}};
}
Act right_press(int x, int y) {
  return {Act::RightPress, {x, y}};
}
// The page's request for the drag begun by its press at (x, y) on the screen.
Act request(double x, double y) {
  return {Act::Request, {}, json{{"x", x}, {"y", y}}};
}

// The shell with its main window, as the page's requests reach it.
struct Shell {
  quarn::framework::AssetSet assets{kEmpty};
  quarn::framework::AppContext context = quarn::framework::build_app_context(assets);
  quarn::test::EventRecorder app;
  MainWindow window;

  Shell() {
    window.resize(1000, 660);
    window.move(300, 200);
    window.show();
  }
  quarn::Result<json> start_dragging(const json& args) {
    return quarn::framework::qt::handle_plugin_command("plugin:window|start_dragging", args, context, window,
                                                       app);
  }
};

void send(Shell& shell, const Act& act, Qt::MouseButtons held) {
  MainWindow& window = shell.window;
  QWindow* handle = window.windowHandle();
  const QPointF global(act.at);
  const QPointF local = global - QPointF(window.pos());
  switch (act.kind) {
    case Act::Press:
    case Act::RightPress: {
      const Qt::MouseButton button = act.kind == Act::Press ? Qt::LeftButton : Qt::RightButton;
      QMouseEvent event(QEvent::MouseButtonPress, local, local, global, button, held, Qt::NoModifier);
      QApplication::sendEvent(handle, &event);
      break;
    }
    case Act::Move: {
      QMouseEvent event(QEvent::MouseMove, local, local, global, Qt::NoButton, held, Qt::NoModifier);
      QApplication::sendEvent(handle, &event);
      break;
    }
    case Act::Release: {
      QMouseEvent event(QEvent::MouseButtonRelease, local, local, global, Qt::LeftButton, held,
                        Qt::NoModifier);
      QApplication::sendEvent(handle, &event);
      break;
    }
    case Act::Request: {
      const auto answer = shell.start_dragging(act.args);
      EXPECT_TRUE(answer.ok()) << answer.error();
      break;
    }
  }
}

// Plays the acts to a new window; answers how far it moved.
QPoint play(const std::vector<Act>& acts) {
  Shell shell;
  EXPECT_NE(shell.window.windowHandle(), nullptr);
  const QPoint origin = shell.window.pos();
  Qt::MouseButtons held;
  for (const Act& act : acts) {
    if (act.kind == Act::Press) held |= Qt::LeftButton;
    if (act.kind == Act::RightPress) held |= Qt::RightButton;
    if (act.kind == Act::Release) held &= ~Qt::MouseButtons(Qt::LeftButton);
    send(shell, act, held);
  }
  return shell.window.pos() - origin;
}

struct Case {
  std::string name;
  std::vector<Act> acts;
  QPoint moved;  // where the window ends, from where it stood
};

TEST(WindowDrag, TheWindowMovesByThePointersWholeTravelFromThePress) {
  const std::vector<Case> cases = {
      {"requested while held, after part of the drag",
       {press(500, 300), move(506, 300), move(516, 306), request(500, 300), move(526, 312), move(606, 360),
        release(606, 360)},
       {106, 60}},
      {"requested once the hand is still",
       {press(500, 300), move(506, 300), move(606, 360), request(500, 300), release(606, 360)},
       {106, 60}},
      {"released before the request",
       {press(500, 300), move(505, 297), move(464, 273), release(464, 273), request(500, 300)},
       {-36, -27}},
      {"released at another point than the last move",
       {press(500, 300), move(510, 300), request(500, 300), release(520, 310)},
       {20, 10}},
      {"the pointer going on after the release",
       {press(500, 300), move(510, 300), request(500, 300), release(530, 320), move(700, 500)},
       {30, 20}},
      {"a request twice for one drag",
       {press(500, 300), move(540, 300), release(540, 300), request(500, 300), request(500, 300)},
       {40, 0}},
      {"a request with no press", {move(700, 500), request(700, 500)}, {0, 0}},
      {"a request after the drag's own, for a press without travel",
       {press(500, 300), move(540, 300), request(500, 300), release(540, 300), request(540, 300)},
       {40, 0}},
      {"a right press is no drag",
       {right_press(500, 300), move(540, 300), request(500, 300), release(540, 300)},
       {0, 0}},
      {"a click, then a request left over from before",
       {press(500, 300), release(500, 300), request(480, 300)},
       {0, 0}},
      {"the press named as the page saw it, rounded otherwise",
       {press(500, 300), move(540, 300), request(501.6, 298.4), release(540, 300)},
       {40, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(play(c.acts), c.moved);
  }
}

// A request handled after the hand has pressed again belongs to the earlier press, however late
// it comes: the window never follows the later press, which may not be on the title bar at all
// (a slider, text being selected). The later press's own request still moves it.
TEST(WindowDrag, ARequestMovesTheWindowOnlyByThePressItNames) {
  const std::vector<Case> cases = {
      {"a flick's request after a press elsewhere, still held",
       {press(500, 300), move(508, 300), release(508, 300), press(700, 500), move(710, 505), move(740, 520),
        request(500, 300), move(750, 525), move(780, 540), release(780, 540)},
       {0, 0}},
      {"a flick's request after a drag elsewhere, over",
       {press(500, 300), move(508, 300), release(508, 300), press(700, 500), move(780, 540),
        release(780, 540), request(500, 300)},
       {0, 0}},
      {"a drag's request naming a point 3 px from its press",
       {press(500, 300), move(540, 300), request(503, 300), release(540, 300)},
       {0, 0}},
      {"two drags, each requested in time",
       {press(500, 300), move(540, 300), request(500, 300), release(540, 300), press(540, 300),
        move(580, 310), request(540, 300), release(580, 310)},
       {80, 10}},
      {"two drags, the first one's request late, the second's in time",
       {press(500, 300), move(540, 300), release(540, 300), press(540, 300), move(550, 300),
        request(500, 300), request(540, 300), move(580, 310), release(580, 310)},
       {40, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(play(c.acts), c.moved);
  }
}

// A request that does not name its press with a point is refused with a reason, and moves
// nothing: with no press named, the window might follow any. The drag under way is not lost by
// it: its own request still moves the window.
TEST(WindowDrag, ARequestWithoutItsPressesPointIsRefused) {
  const std::vector<std::pair<std::string, json>> bad = {
      {"no arguments", json::object()},
      {"not an object", json::array({500, 300})},
      {"no y", json{{"x", 500}}},
      {"a number as text", json{{"x", "500"}, {"y", 300}}},
      {"null", json{{"x", 500}, {"y", nullptr}}},
      {"a truth value", json{{"x", true}, {"y", 300}}},
      {"a point as an object", json{{"x", json{{"value", 500}}}, {"y", 300}}},
      {"not finite", json{{"x", 500}, {"y", std::numeric_limits<double>::infinity()}}},
  };
  Shell shell;
  const QPoint origin = shell.window.pos();
  send(shell, press(500, 300), Qt::LeftButton);
  send(shell, move(540, 320), Qt::LeftButton);
  for (const auto& [name, args] : bad) {
    SCOPED_TRACE(name);
    const auto answer = shell.start_dragging(args);
    ASSERT_FALSE(answer.ok());
    EXPECT_NE(answer.error().find("punto"), std::string::npos) << answer.error();
    EXPECT_EQ(shell.window.pos(), origin);
  }
  send(shell, request(500, 300), Qt::LeftButton);
  send(shell, release(560, 330), Qt::NoButton);
  EXPECT_EQ(shell.window.pos() - origin, QPoint(60, 30));
}

}  // namespace window_drag_test

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
