#include "framework/qt/x_connection_end.h"

#include <X11/Xlib.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>
#include <utility>

namespace quarn::framework::qt {

namespace {

constexpr char kLost[] = "Se perdió la conexión con el servidor X (la pantalla): Quarn Launcher se cierra.\n";
constexpr char kNotSaved[] =
    "No se pudo esperar a que se guardaran los ajustes de la página: los cambios del último minuto pueden "
    "perderse.\n";

// Set on the main thread before any handler of this file is installed, read-only afterwards.
XConnectionEnd g_end;
pthread_t g_main_thread;

std::atomic<bool> g_ended{false};
std::atomic<bool> g_saving{false};
// This thread's I/O error was dealt with by the handler below, which returned: the exit handler
// that Xlib calls next has nothing more to do.
thread_local bool t_dealt_with = false;

// A whole line in one write, taking no lock that a thread stuck elsewhere may hold.
void say(const char* line) {
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line, std::strlen(line));
}

[[noreturn]] void save_and_end() {
  if (!g_end.save()) say(kNotSaved);
  std::fflush(nullptr);
  _exit(1);
}

void start_backstop() {
  std::thread([backstop = g_end.backstop] {
    std::this_thread::sleep_for(backstop);
    say(kNotSaved);
    _exit(1);
  }).detach();
}

// Returns only on the main thread while its save is under way; any other thread waits here until
// the main thread, or the backstop, ends the process.
void connection_ended() {
  if (!g_ended.exchange(true)) {
    say(kLost);
    start_backstop();
  }
  if (::pthread_equal(::pthread_self(), g_main_thread)) {
    if (g_saving.exchange(true)) return;
    save_and_end();
  }
  g_end.to_main_thread([] {
    if (!g_saving.exchange(true)) save_and_end();
  });
  for (;;) ::pause();
}

// Xlib calls this with the display locked for this thread (XLockDisplay's lock, which it never
// lets go): the lock is given back first, so that no other thread, the main one above all, waits
// for it forever. The display is marked broken, and every call on it from now on fails at once.
int on_io_error(Display* display) {
  XUnlockDisplay(display);
  connection_ended();
  t_dealt_with = true;
  return 0;
}

#ifdef QUARN_HAVE_X_IO_ERROR_EXIT_HANDLER
// Called after the I/O error handler returns; Xlib's own exits. It gets here by itself only when
// another handler, installed after the one above, returned.
void on_io_error_exit(Display* display, void*) {
  if (std::exchange(t_dealt_with, false)) return;
  XUnlockDisplay(display);
  connection_ended();
}
#endif

}  // namespace

void watch_x_connection(_XDisplay* display, XConnectionEnd end) {
  g_end = std::move(end);
  g_main_thread = ::pthread_self();
  XSetIOErrorHandler(on_io_error);
#ifdef QUARN_HAVE_X_IO_ERROR_EXIT_HANDLER
  XSetIOErrorExitHandler(display, on_io_error_exit, nullptr);
#else
  (void)display;
#endif
}

void x_connection_broken() {
  if (g_end.save) connection_ended();
}

}  // namespace quarn::framework::qt
