#pragma once
// The end of a session ends the launcher as its window's own close does: SIGTERM (sent to every
// program at logout and shutdown), SIGHUP (its terminal gone) and SIGINT (Ctrl+C) close the
// windows and end the event loop, so that the web engine writes out the page's storage, which it
// otherwise keeps in memory for half a minute or more. The handler only writes a byte to a pipe,
// read by the event loop. A second such signal during that close ends the process at once. A signal
// the launcher was started with ignored (nohup) stays ignored.
#include <QObject>
#include <functional>

class QSocketNotifier;

namespace quarn::framework::qt {

class EndSignals : public QObject {
  Q_OBJECT
 public:
  // Installs the handlers; `close` runs once, on this object's thread, at the first signal.
  // Where the pipe cannot be made the signals keep their default action, and standard error says so.
  explicit EndSignals(std::function<void()> close, QObject* parent = nullptr);

  // The signal that asked the launcher to end, 0 while none has.
  static int received();
  // Ends the process as `signo` ends a program that does not catch it (the caller's work done),
  // so that whoever started it sees which signal ended it.
  [[noreturn]] static void end_as(int signo);

 private:
  void on_readable();

  std::function<void()> close_;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace quarn::framework::qt
