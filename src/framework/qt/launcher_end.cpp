#include "framework/qt/launcher_end.h"

#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

namespace quarn::framework::qt::launcher_end {

namespace {

constexpr const char* kLost = kXConnectionLostLine;
constexpr char kNotSaved[] =
    "No se pudo esperar a que se guardaran los ajustes de la página: los cambios del último minuto pueden "
    "perderse.\n";
constexpr char kGivenUp[] =
    "Quarn Launcher no terminó de cerrarse en 10 segundos: se cierra sin esperar más, y los cambios del "
    "último minuto en los ajustes de la página pueden perderse.\n";

// The first end, as its cause in the high bits and its value (a signal, a code) in the low ones;
// 0 while the launcher runs. Set once, from any thread or a signal handler.
enum Cause : std::uint32_t { kSignal = 1, kClose = 2, kXConnection = 3 };
std::atomic<std::uint32_t> g_first{0};

constexpr std::uint32_t first_end(Cause cause, int value) {
  return cause << 16 | (static_cast<std::uint32_t>(value) & 0xffff);
}
Cause cause_of(std::uint32_t first) {
  return static_cast<Cause>(first >> 16);
}
int value_of(std::uint32_t first) {
  return static_cast<int>(first & 0xffff);
}

// Where the main thread's sequence stands. Written by the main thread alone.
enum Stage : int { kRunning, kSaving, kSaved, kTakingDown };
std::atomic<int> g_stage{kRunning};
std::atomic<bool> g_display_lost{false};

// Set on the main thread by `install`, read-only afterwards.
EndSteps g_steps;
pthread_t g_main_thread;
std::atomic<bool> g_installed{false};
// Posted by the first end: the backstop's clock starts then.
sem_t g_first_end;

// A whole line in one write, taking no lock that a thread stuck elsewhere may hold.
void say(const char* line) {
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line, std::strlen(line));
}

bool on_main_thread() {
  return ::pthread_equal(::pthread_self(), g_main_thread);
}

// Async-signal-safe: an atomic and sem_post.
bool claim(Cause cause, int value) {
  std::uint32_t none = 0;
  if (!g_first.compare_exchange_strong(none, first_end(cause, value))) return false;
  const int saved = errno;
  ::sem_post(&g_first_end);
  errno = saved;
  return true;
}

// Ends the process as the first end asks. Takes no lock: the backstop's thread calls it too.
[[noreturn]] void end_as_asked() {
  const std::uint32_t first = g_first.load();
  switch (cause_of(first)) {
    case kSignal:
      end_by_signal(value_of(first));
    case kClose:
      _exit(value_of(first));
    case kXConnection:
      break;
  }
  _exit(1);
}

// The end's sequence, on the main thread: the one save, the take-down while the display works,
// the end. Anything met meanwhile joins it (x_connection_ended).
[[noreturn]] void run_sequence() {
  g_stage = kSaving;
  const bool saved = g_steps.save();
  g_stage = kSaved;
  if (!saved) say(kNotSaved);
  if (!g_display_lost) {
    g_stage = kTakingDown;
    g_steps.take_down();
  }
  std::fflush(nullptr);
  end_as_asked();
}

// Waits for the first end, then gives the sequence the backstop's time. A sequence that ends the
// process in time ends this thread with it.
void backstop() {
  while (::sem_wait(&g_first_end) != 0) {
  }
  std::this_thread::sleep_for(g_steps.backstop);
  if (g_stage.load() < kSaved) say(cause_of(g_first.load()) == kXConnection ? kNotSaved : kGivenUp);
  end_as_asked();
}

void start_backstop() {
  ::sem_init(&g_first_end, 0, 0);
  // The end signals go to other threads: this one only waits.
  sigset_t blocked, previous;
  sigemptyset(&blocked);
  for (const int s : {SIGTERM, SIGHUP, SIGINT}) sigaddset(&blocked, s);
  ::pthread_sigmask(SIG_BLOCK, &blocked, &previous);
  std::thread waiter(backstop);
  ::pthread_setname_np(waiter.native_handle(), "end-backstop");
  // It lives as long as the process, which it may end: nothing ever joins it.
  waiter.detach();
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace

void install(EndSteps steps) {
  static std::once_flag once;
  std::call_once(once, [&] {
    g_steps = std::move(steps);
    g_main_thread = ::pthread_self();
    start_backstop();
    g_installed = true;
  });
}

bool signal_received(int signo) {
  return claim(kSignal, signo);
}

void event_loop_returned(int code) {
  claim(kClose, code);
  run_sequence();
}

void x_connection_ended(XEndSeen seen) {
  if (!g_installed) {
    // Qt is still starting: nothing is stored yet, and its own way out (exit) would run the
    // process's exit handlers under threads that are still starting.
    say(kLost);
    _exit(1);
  }
  g_display_lost = true;
  if (claim(kXConnection, 1)) say(kLost);
  if (!on_main_thread()) {
    // The page's storage is already written out: nothing is left to wait for.
    if (g_stage.load() >= kSaved) end_as_asked();
    static std::once_flag handed_over;
    std::call_once(handed_over, [] {
      g_steps.to_main_thread([] {
        if (g_stage.load() == kRunning) run_sequence();
      });
    });
    if (seen == XEndSeen::InXlib) return;
    for (;;) ::pause();
  }
  switch (g_stage.load()) {
    case kRunning:
      run_sequence();  // here and now: whatever the main thread was doing is left as it is
    case kSaving:
      if (seen == XEndSeen::InXlib) return;
      // Qt would end the process as soon as this returns, inside the save: the save's own
      // writing out is waited for here instead.
      if (!g_steps.wait_for_save()) say(kNotSaved);
      std::fflush(nullptr);
      end_as_asked();
    default:
      std::fflush(nullptr);
      end_as_asked();
  }
}

void end_by_signal(int signo) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signo, &action, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signo);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signo);
  _exit(128 + signo);  // not reached: the default action of these signals ends the process
}

}  // namespace quarn::framework::qt::launcher_end
