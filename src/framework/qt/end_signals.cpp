#include "framework/qt/end_signals.h"

#include <fcntl.h>
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <mutex>
#include <thread>

#include "base/file_error.h"

namespace quarn::framework::qt {

namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT};

std::atomic<int> g_end_signal{0};
int g_end_pipe_write = -1;
// Posted by the first signal: the backstop's clock starts then, whatever the main thread is doing.
sem_t g_close_started;

void set_action(int signo, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  for (int s : kEndSignals) sigaddset(&action.sa_mask, s);
  action.sa_flags = SA_RESTART;
  ::sigaction(signo, &action, nullptr);
}

// Async-signal-safe: an atomic, sem_post and write only. Every signal after the first finds the
// close already asked for and leaves it alone.
void on_end_signal(int signo) {
  int none = 0;
  if (!g_end_signal.compare_exchange_strong(none, signo)) return;
  const int saved = errno;
  ::sem_post(&g_close_started);
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(g_end_pipe_write, &byte, 1);
  errno = saved;
}

// Waits for the first signal, then gives its close kSignalCloseBackstop; a close that ends the
// process in time ends this thread with it. Takes no lock the main thread may hold: a plain write
// to standard error, then the signal's default action.
void backstop() {
  while (::sem_wait(&g_close_started) != 0) {
  }
  std::this_thread::sleep_for(kSignalCloseBackstop);
  static_assert(kSignalCloseBackstop == std::chrono::seconds(10), "the line below names it");
  static constexpr char kGivenUp[] =
      "Quarn Launcher no terminó de cerrarse en 10 segundos: se cierra sin esperar más, y los cambios del "
      "último minuto en los ajustes de la página pueden perderse.\n";
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, kGivenUp, sizeof kGivenUp - 1);
  EndSignals::end_as(g_end_signal.load());
}

void start_backstop() {
  static std::once_flag started;
  std::call_once(started, [] {
    ::sem_init(&g_close_started, 0, 0);
    // The end signals go to other threads: this one only waits.
    sigset_t blocked, previous;
    sigemptyset(&blocked);
    for (int s : kEndSignals) sigaddset(&blocked, s);
    ::pthread_sigmask(SIG_BLOCK, &blocked, &previous);
    std::thread waiter(backstop);
    ::pthread_setname_np(waiter.native_handle(), "end-backstop");
    // It lives as long as the process, which it may end: nothing ever joins it.
    waiter.detach();
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  });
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
  start_backstop();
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
