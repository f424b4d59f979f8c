#pragma once
// The end of a session ends the launcher as its window's own close does: SIGTERM (sent to every
// program at logout and shutdown), SIGHUP (its terminal gone) and SIGINT (Ctrl+C) close the
// windows and end the event loop, so that the web engine writes out the page's storage, which it
// otherwise keeps in memory for half a minute or more. The handler only posts a semaphore and
// writes a byte to a pipe, read by the event loop.
//
// A session's end often sends more than one: a terminal closed under an interactive shell hangs up
// the launcher and the shell sends it SIGHUP again a moment later; systemd ends a login session
// with SIGTERM and at once SIGHUP. Every signal after the first leaves the close it started alone.
// A close that has not ended the process 10 s after the first signal (a main thread or a web engine
// that hangs) is given up: a thread of its own says so and ends the process as that signal does.
// A signal the launcher was started with ignored (nohup) stays ignored.
#include <QObject>
#include <chrono>
#include <functional>

class QSocketNotifier;

namespace quarn::framework::qt {

// How long a close started by a signal may take before the launcher ends without it.
inline constexpr std::chrono::seconds kSignalCloseBackstop{10};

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
