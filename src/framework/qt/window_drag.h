#pragma once
#include <QPoint>
#include <QPointF>
#include <optional>

class QMouseEvent;
class QWidget;

namespace quarn::framework::qt {

// The window moved by a drag on the page's title bar. The page asks for the move only once the
// pointer has gone a few pixels with the left button held, and the request reaches the shell
// later still (through the page, past a busy main thread): the hand has moved on by then, or let
// go. So the shell keeps the last left press itself, with where the window stood, and moves the
// window by the pointer's whole travel since that press: the point grabbed stays under the
// pointer through every move up to the release, and a drag released before its request was
// handled still ends where the hand put it. Each target is reckoned from the press, never from
// the window's last place, so a move the window manager has not carried out yet costs nothing.
// A request names the press it belongs to by that press's point on the screen: one that comes
// after the hand has pressed again (the page was busy, or the shell) is another press's, and
// moving by the new one would have the window follow a gesture that never touched the title bar.
class WindowDrag {
 public:
  explicit WindowDrag(QWidget& window) : window_(window) {}

  // Every mouse event the window itself receives, before anything under it sees it.
  void observe(const QMouseEvent& event);
  // The page's request for a move of the press at `pressed` on the screen, under way or just
  // ended; none for any other press.
  void start(QPointF pressed);

 private:
  struct Press {
    QPoint at;      // where the press was, on the screen
    QPoint origin;  // where the window stood then
    QPoint last;    // the pointer's latest place seen, with the button held or at its release
    bool released = false;
  };

  void follow(const Press& press);
  void end();

  QWidget& window_;
  std::optional<Press> press_;
  bool moving_ = false;
};

}  // namespace quarn::framework::qt
