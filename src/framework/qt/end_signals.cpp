#include "framework/qt/end_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <iostream>

#include "base/file_error.h"
#include "framework/qt/launcher_end.h"

namespace quarn::framework::qt {

namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT};

int g_end_pipe_write = -1;

void set_action(int signo, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  for (int s : kEndSignals) sigaddset(&action.sa_mask, s);
  action.sa_flags = SA_RESTART;
  ::sigaction(signo, &action, nullptr);
}

// Async-signal-safe: an atomic, sem_post and write only. A signal that is not the launcher's first
// end leaves the end under way alone.
void on_end_signal(int signo) {
  if (!launcher_end::signal_received(signo)) return;
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(g_end_pipe_write, &byte, 1);
  errno = saved;
}

}  // namespace

EndSignals::EndSignals(std::function<void()> close, QObject* parent)
    : QObject(parent), close_(std::move(close)) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    std::cerr
        << "Quarn Launcher no podrá guardar los ajustes de la página si la sesión termina con una señal: "
        << file_error_text(errno) << std::endl;
    return;
  }
  g_end_pipe_write = fds[1];
  notifier_ = new QSocketNotifier(fds[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &EndSignals::on_readable);
  for (int signo : kEndSignals) {
    // One ignored when the launcher was started (nohup, a background job of a script) stays so.
    struct sigaction current {};
    if (::sigaction(signo, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    set_action(signo, on_end_signal);
  }
}

void EndSignals::on_readable() {
  char bytes[16];
  while (::read(static_cast<int>(notifier_->socket()), bytes, sizeof bytes) > 0) {
  }
  if (!close_) return;
  auto close = std::move(close_);
  close_ = nullptr;
  close();
}

}  // namespace quarn::framework::qt
