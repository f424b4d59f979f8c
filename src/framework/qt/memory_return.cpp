/*
 * One single-shot timer drives the memory return: the constructor arms it, and input seen through
 * the application-wide filter starts it again.
 */
#include "framework/qt/memory_return.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThreadPool>

#include "platform/memory.h"

namespace quarn::framework::qt {

MemoryReturner::MemoryReturner(QObject* parent) : QObject(parent) {
  quiet_.setSingleShot(true);
  connect(&quiet_, &QTimer::timeout, this, &MemoryReturner::return_now);
  quiet_.start(kStartUpMs);
  qApp->installEventFilter(this);
}

void MemoryReturner::return_now() {
  QThreadPool::globalInstance()->start([] { platform::return_free_heap_memory(); });
}

bool MemoryReturner::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonRelease:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
      // Restarting replaces the pending deadline: a key released 2 s after start-up moves the
      // first return from 6 s to 7 s.
      quiet_.start(kQuietMs);
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace quarn::framework::qt
