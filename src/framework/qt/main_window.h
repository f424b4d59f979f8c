#pragma once
#include <QWidget>
#include <functional>

class QWebEngineView;

namespace quarn::framework::qt {

// The borderless main window: the front end draws its own title bar; this widget adds
// edge resizing, keeps the page from zooming and from receiving dropped files, and tells
// the page when its size or maximised state changes.
class MainWindow : public QWidget {
  Q_OBJECT
 public:
  explicit MainWindow(QWidget* parent = nullptr);

  void set_view(QWebEngineView* view);
  void toggle_maximized();
  std::function<void(int width, int height, bool maximized)> on_resized;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  Qt::Edges edges_at(const QPoint& global_pos) const;
  void notify_resized();

  QWebEngineView* view_ = nullptr;
  bool cursor_overridden_ = false;
};

}  // namespace quarn::framework::qt
