#include "framework/qt/window_drag.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace quarn::framework::qt {

void WindowDrag::observe(const QMouseEvent& event) {
  const QPoint at = event.globalPosition().toPoint();
  switch (event.type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      if (event.button() != Qt::LeftButton) return;
      press_ = Press{at, window_.pos(), at};
      moving_ = false;
      return;
    case QEvent::MouseMove:
      if (!press_ || press_->released) return;
      if (!(event.buttons() & Qt::LeftButton)) {
        // the release went elsewhere (another client's grab): the drag is over where it is
        end();
        return;
      }
      press_->last = at;
      if (moving_) follow(*press_);
      return;
    case QEvent::MouseButtonRelease:
      if (event.button() != Qt::LeftButton || !press_ || press_->released) return;
      press_->last = at;
      if (moving_) follow(*press_);
      end();
      return;
    default:
      return;
  }
}

void WindowDrag::start() {
  if (!press_ || moving_) return;
  if (window_.isMaximized() || window_.isFullScreen() || QGuiApplication::platformName() == "wayland") {
    // A maximised window is the window manager's to move (or to refuse), and a Wayland client
    // cannot place its window: both get the compositor's own move, while the button is held.
    if (!press_->released && window_.windowHandle()) window_.windowHandle()->startSystemMove();
    return;
  }
  follow(*press_);
  if (press_->released)
    press_.reset();  // one move for a drag already over; the next needs a press of its own
  else
    moving_ = true;
}

// The button is up: a drag under way is over, and one not asked for yet may still be.
void WindowDrag::end() {
  if (moving_) press_.reset();
  if (press_) press_->released = true;
  moving_ = false;
}

void WindowDrag::follow(const Press& press) {
  window_.move(press.origin + (press.last - press.at));
}

}  // namespace quarn::framework::qt
