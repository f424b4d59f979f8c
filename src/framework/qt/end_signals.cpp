#include "framework/qt/end_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <iostream>

#include "base/file_error.h"

namespace quarn::framework::qt {

namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT};

std::atomic<int> g_end_signal{0};
int g_end_pipe_write = -1;

void set_action(int signo, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  for (int s : kEndSignals) sigaddset(&action.sa_mask, s);
  action.sa_flags = SA_RESTART;
  ::sigaction(signo, &action, nullptr);
}

// Async-signal-safe: an atomic, sigaction, raise and write only.
void on_end_signal(int signo) {
  int none = 0;
  if (!g_end_signal.compare_exchange_strong(none, signo)) {
    // Asked again while closing: the default action ends the process once this handler returns
    // (the signal is blocked until then).
    set_action(signo, SIG_DFL);
    ::raise(signo);
    return;
  }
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

int EndSignals::received() {
  return g_end_signal.load();
}

void EndSignals::end_as(int signo) {
  set_action(signo, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signo);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signo);
  _exit(128 + signo);  // not reached: the default action of these signals ends the process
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
