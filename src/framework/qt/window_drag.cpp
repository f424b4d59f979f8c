#include "framework/qt/window_drag.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace quarn::framework::qt {

namespace {

// How far the page's point for a press may lie from the shell's, in logical pixels: the page's
// is the same position rounded its own way, which differs at a fractional scale.
constexpr double kSamePress = 2.0;

bool same_press(QPoint kept, QPointF named) {
  return std::abs(named.x() - kept.x()) <= kSamePress && std::abs(named.y() - kept.y()) <= kSamePress;
}

// Whether the left button is down at this moment, for a move the window manager makes: told to
// move the window after the release, it would wait for a release that has already happened, and
// the window would follow the pointer. On X the server is asked, since Qt's own button state (and
// the press kept here) lags behind a release still waiting in its queue; elsewhere Qt's state is
// at least as new as the press that led here (a Wayland compositor checks the press itself).
bool left_button_down(const QWidget& window) {
  const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (xcb_connection_t* connection = x11 ? x11->connection() : nullptr) {
    const xcb_query_pointer_cookie_t asked =
        xcb_query_pointer(connection, static_cast<xcb_window_t>(window.winId()));
    const std::unique_ptr<xcb_query_pointer_reply_t, decltype(&std::free)> pointer(
        xcb_query_pointer_reply(connection, asked, nullptr), &std::free);
    return pointer && (pointer->mask & XCB_BUTTON_MASK_1) != 0;
  }
  return (QGuiApplication::mouseButtons() & Qt::LeftButton) != 0;
}

}  // namespace

void WindowDrag::observe(const QMouseEvent& event) {
  const QPoint at = event.globalPosition().toPoint();
  switch (event.type()) {
    case QEvent::MouseButtonPress:  // the second press of a double click too, before its double-click event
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

void WindowDrag::start(QPointF pressed) {
  if (!press_ || moving_ || !same_press(press_->at, pressed)) return;
  if (window_.isMaximized() || window_.isFullScreen() || QGuiApplication::platformName() == "wayland") {
    // A maximised window is the window manager's to move (or to refuse), and a Wayland client
    // cannot place its window: both get the compositor's own move, while the button is held.
    if (!press_->released && window_.windowHandle() && left_button_down(window_))
      window_.windowHandle()->startSystemMove();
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
