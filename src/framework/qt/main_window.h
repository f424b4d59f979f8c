#pragma once
#include <QWidget>
#include <functional>

#include "framework/qt/window_drag.h"

class QWebEngineView;

namespace quarn::framework::qt {

// The borderless main window: the front end draws its own title bar; this widget moves the
// window by it (WindowDrag), adds edge resizing, keeps the page from zooming and from receiving
// dropped files, tells the page when its size or maximised state changes, and marks the page
// hidden while nobody can see the window (minimised, or unmapped by the window manager: another
// workspace), so that it draws nothing then.
class MainWindow : public QWidget {
  Q_OBJECT
 public:
  explicit MainWindow(QWidget* parent = nullptr);

  void set_view(QWebEngineView* view);
  void toggle_maximized();
  // The page's request to move the window by the left press at `pressed` (on the screen) on its
  // title bar.
  void start_dragging(QPointF pressed) { drag_.start(pressed); }
  std::function<void(int width, int height, bool maximized)> on_resized;
  // Called when the page starts or stops being seen (the window minimised, unmapped, back).
  std::function<void(bool seen)> on_seen;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  Qt::Edges edges_at(const QPoint& global_pos) const;
  void notify_resized();
  void update_page_visibility();

  QWebEngineView* view_ = nullptr;
  WindowDrag drag_{*this};
  bool cursor_overridden_ = false;
  bool exposed_once_ = false;
};

}  // namespace quarn::framework::qt
