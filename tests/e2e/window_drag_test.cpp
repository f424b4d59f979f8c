// The window dragged by the page's title bar follows the pointer's whole travel from the press,
// however late the page's request reaches the shell: requested while the button is held, after
// part of the drag, or only once the button is up again. Events go to the real main window as the
// window system hands them (offscreen platform, which moves a window at once).
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWindow>
#include <string>
#include <vector>

#include "framework/qt/main_window.h"

namespace window_drag_test {

using quarn::framework::qt::MainWindow;

// One thing the hand or the page does.
struct Act {
  enum Kind { Press, Move, Release, RightPress, Request } kind;
  QPoint at{};  // on the screen, for the pointer's acts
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
Act request() {
  return {Act::Request};
}

void send(MainWindow& window, const Act& act, Qt::MouseButtons held) {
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
    case Act::Request:
      window.start_dragging();
      break;
  }
}

struct Case {
  std::string name;
  std::vector<Act> acts;
  QPoint moved;  // where the window ends, from where it stood
};

TEST(WindowDrag, TheWindowMovesByThePointersWholeTravelFromThePress) {
  const std::vector<Case> cases = {
      {"requested while held, after part of the drag",
       {press(500, 300), move(506, 300), move(516, 306), request(), move(526, 312), move(606, 360),
        release(606, 360)},
       {106, 60}},
      {"requested once the hand is still",
       {press(500, 300), move(506, 300), move(606, 360), request(), release(606, 360)},
       {106, 60}},
      {"released before the request",
       {press(500, 300), move(505, 297), move(464, 273), release(464, 273), request()},
       {-36, -27}},
      {"released at another point than the last move",
       {press(500, 300), move(510, 300), request(), release(520, 310)},
       {20, 10}},
      {"the pointer going on after the release",
       {press(500, 300), move(510, 300), request(), release(530, 320), move(700, 500)},
       {30, 20}},
      {"a request twice for one drag",
       {press(500, 300), move(540, 300), release(540, 300), request(), request()},
       {40, 0}},
      {"a request with no press", {move(700, 500), request()}, {0, 0}},
      {"a request after the drag's own, for a press without travel",
       {press(500, 300), move(540, 300), request(), release(540, 300), request()},
       {40, 0}},
      {"a right press is no drag",
       {right_press(500, 300), move(540, 300), request(), release(540, 300)},
       {0, 0}},
      {"a click, then a request left over from before",
       {press(500, 300), release(500, 300), request()},
       {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MainWindow window;
    window.resize(1000, 660);
    window.move(300, 200);
    window.show();
    ASSERT_NE(window.windowHandle(), nullptr);
    const QPoint origin = window.pos();
    Qt::MouseButtons held;
    for (const Act& act : c.acts) {
      if (act.kind == Act::Press) held |= Qt::LeftButton;
      if (act.kind == Act::RightPress) held |= Qt::RightButton;
      if (act.kind == Act::Release) held &= ~Qt::MouseButtons(Qt::LeftButton);
      send(window, act, held);
    }
    EXPECT_EQ(window.pos() - origin, c.moved);
  }
}

}  // namespace window_drag_test

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
