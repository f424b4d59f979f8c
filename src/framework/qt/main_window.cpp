#include "framework/qt/main_window.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWindow>

namespace quarn::framework::qt {

namespace {
constexpr int kResizeBorder = 6;  // logical pixels at each edge that resize the window
}

MainWindow::MainWindow(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  setAcceptDrops(false);
  qApp->installEventFilter(this);
}

void MainWindow::set_view(QWebEngineView* view) {
  view_ = view;
  view->setAcceptDrops(false);
  layout()->addWidget(view);
}

void MainWindow::toggle_maximized() {
  if (isMaximized())
    showNormal();
  else
    showMaximized();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  notify_resized();
}

void MainWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange) return;
  notify_resized();
  update_page_visibility();
}

// The view hides its page only when the widget itself is hidden; a window that the window
// manager unmaps (another workspace) or that is minimised stays "shown" for Qt, and the page
// would go on drawing frames nobody sees.
void MainWindow::update_page_visibility() {
  QWindow* handle = windowHandle();
  if (!view_ || !handle || !isVisible()) return;
  // Until the window is first on screen the page is left as the view made it: it must draw
  // its first frame for that moment.
  if (handle->isExposed()) exposed_once_ = true;
  if (!exposed_once_) return;
  const bool seen = handle->isExposed() && !isMinimized();
  if (view_->page()->isVisible() == seen) return;
  view_->page()->setVisible(seen);
  if (on_seen) on_seen(seen);
}

void MainWindow::notify_resized() {
  if (on_resized) on_resized(width(), height(), isMaximized());
}

Qt::Edges MainWindow::edges_at(const QPoint& global_pos) const {
  Qt::Edges edges;
  if (isMaximized() || isFullScreen()) return edges;
  QPoint p = mapFromGlobal(global_pos);
  if (p.x() < kResizeBorder) edges |= Qt::LeftEdge;
  if (p.x() >= width() - kResizeBorder) edges |= Qt::RightEdge;
  if (p.y() < kResizeBorder) edges |= Qt::TopEdge;
  if (p.y() >= height() - kResizeBorder) edges |= Qt::BottomEdge;
  return edges;
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == windowHandle() && event->type() == QEvent::Expose) {
    // after the window has handled it, so that isExposed() tells the new state
    QMetaObject::invokeMethod(this, &MainWindow::update_page_visibility, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
  }
  if (auto* mouse = dynamic_cast<QMouseEvent*>(event); mouse && watched == windowHandle())
    drag_.observe(*mouse);
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget || widget->window() != this) return QWidget::eventFilter(watched, event);

  switch (event->type()) {
    case QEvent::Wheel:
      // No page zoom by Ctrl + wheel.
      if (static_cast<QWheelEvent*>(event)->modifiers() & Qt::ControlModifier) return true;
      break;
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride: {
      auto* key = static_cast<QKeyEvent*>(event);
      if (key->modifiers() & Qt::ControlModifier) {
        switch (key->key()) {
          case Qt::Key_Plus:
          case Qt::Key_Minus:
          case Qt::Key_Equal:
          case Qt::Key_0:
            return true;
          default:
            break;
        }
      }
      break;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
      // Files dropped on the window are taken by the shell and reach nothing.
      event->ignore();
      return true;
    case QEvent::MouseMove: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      Qt::Edges edges = edges_at(mouse->globalPosition().toPoint());
      Qt::CursorShape shape = Qt::ArrowCursor;
      if ((edges & Qt::LeftEdge && edges & Qt::TopEdge) || (edges & Qt::RightEdge && edges & Qt::BottomEdge))
        shape = Qt::SizeFDiagCursor;
      else if ((edges & Qt::RightEdge && edges & Qt::TopEdge) ||
               (edges & Qt::LeftEdge && edges & Qt::BottomEdge))
        shape = Qt::SizeBDiagCursor;
      else if (edges & (Qt::LeftEdge | Qt::RightEdge))
        shape = Qt::SizeHorCursor;
      else if (edges & (Qt::TopEdge | Qt::BottomEdge))
        shape = Qt::SizeVerCursor;
      if (edges && !cursor_overridden_) {
        QApplication::setOverrideCursor(shape);
        cursor_overridden_ = true;
      } else if (edges && cursor_overridden_) {
        QApplication::changeOverrideCursor(shape);
      } else if (!edges && cursor_overridden_) {
        QApplication::restoreOverrideCursor();
        cursor_overridden_ = false;
      }
      break;
    }
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      Qt::Edges edges = edges_at(mouse->globalPosition().toPoint());
      if (mouse->button() == Qt::LeftButton && edges && windowHandle()) {
        windowHandle()->startSystemResize(edges);
        return true;
      }
      break;
    }
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace quarn::framework::qt
