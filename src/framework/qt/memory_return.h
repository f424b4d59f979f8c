#pragma once
// Hands freed heap memory back to the system once the launcher has gone quiet: five seconds
// after the user's last input, once after start-up, and when its window leaves the screen. The
// web engine frees what a view drew once it is gone, but the allocator would keep it (some
// tens of MiB of pictures, glyphs and shaders in a machine without a GPU).
#include <QObject>
#include <QTimer>

namespace quarn::framework::qt {

class MemoryReturner : public QObject {
  Q_OBJECT
 public:
  static constexpr int kQuietMs = 5000;    // after the last input
  static constexpr int kStartUpMs = 6000;  // after the window first opened

  explicit MemoryReturner(QObject* parent = nullptr);
  // Returns it now, on a thread of the pool (it walks the whole heap).
  void return_now();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QTimer quiet_;
};

}  // namespace quarn::framework::qt
