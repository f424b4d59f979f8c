#pragma once
// The end of a session ends the launcher as its window's own close does: SIGTERM (sent to every
// program at logout and shutdown), SIGHUP (its terminal gone) and SIGINT (Ctrl+C) close the
// windows and end the event loop, so that the web engine writes out the page's storage, which it
// otherwise keeps in memory for half a minute or more. The handler only posts a semaphore and
// writes a byte to a pipe, read by the event loop.
//
// A session's end often sends more than one: a terminal closed under an interactive shell hangs up
// the launcher and the shell sends it SIGHUP again a moment later; systemd ends a login session
// with SIGTERM and at once SIGHUP. A signal is one of the launcher's ends (launcher_end.h): the
// first of them decides how the process ends, and every signal after it leaves the end under way
// alone. A signal the launcher was started with ignored (nohup) stays ignored.
#include <QObject>
#include <functional>

class QSocketNotifier;

namespace quarn::framework::qt {

class EndSignals : public QObject {
  Q_OBJECT
 public:
  // Installs the handlers; `close` runs once, on this object's thread, when a signal is the
  // launcher's first end. Where the pipe cannot be made the signals keep their default action, and
  // standard error says so.
  explicit EndSignals(std::function<void()> close, QObject* parent = nullptr);

 private:
  void on_readable();

  std::function<void()> close_;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace quarn::framework::qt
