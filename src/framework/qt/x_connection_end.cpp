#include "framework/qt/x_connection_end.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <iterator>
#include <utility>

#include "framework/qt/launcher_end.h"

// Xlib's own header, for the display's output buffer; it defines min and max as macros.
#include <X11/Xlib.h>
#include <X11/Xlibint.h>
#undef min
#undef max

namespace quarn::framework::qt {

namespace {

// This thread's I/O error was dealt with by the handler below, which returned: the exit handler
// that Xlib calls next has nothing more to do.
thread_local bool t_dealt_with = false;

// Where Xlib has no exit handler, its own exits as soon as the I/O error handler returns.
#ifdef QUARN_HAVE_X_IO_ERROR_EXIT_HANDLER
constexpr auto kInXlib = launcher_end::XEndSeen::InXlib;
#else
constexpr auto kInXlib = launcher_end::XEndSeen::BeforeExit;
#endif

// The size of the display's output buffer, while the connection works.
std::ptrdiff_t g_buffer_size = 0;

// Once broken, the display takes no more requests: Xlib shuts its output buffer (its end moved to
// its start) and marks it broken, so that it is never emptied again, and every request from then on
// is a null pointer that the code making it writes through (Mesa's GLX on the web engine's drawing
// thread, which goes on drawing and destroying its surfaces, then crashes the launcher). The buffer
// is given back its room and the mark taken away: each flush then finds the connection broken,
// empties the buffer and comes back here, and every call still fails at once.
void keep_the_buffer_open(Display* display) {
  display->flags = display->flags & ~XlibDisplayIOError;
  display->bufptr = display->buffer;
  if (g_buffer_size > 0) display->bufmax = display->buffer + g_buffer_size;
}

// Xlib calls this with the display locked for this thread (XLockDisplay's lock, which it never
// lets go): the lock is given back first, so that no other thread, the main one above all, waits
// for it forever. The display is marked broken, and every call on it from now on fails at once.
int on_io_error(Display* display) {
  XUnlockDisplay(display);
  keep_the_buffer_open(display);
  launcher_end::x_connection_ended(kInXlib);
  t_dealt_with = true;
  return 0;
}

#ifdef QUARN_HAVE_X_IO_ERROR_EXIT_HANDLER
// Called after the I/O error handler returns; Xlib's own exits. It gets here by itself only when
// another handler, installed after the one above, returned.
void on_io_error_exit(Display* display, void*) {
  if (std::exchange(t_dealt_with, false)) return;
  XUnlockDisplay(display);
  keep_the_buffer_open(display);
  launcher_end::x_connection_ended(launcher_end::XEndSeen::InXlib);
}
#endif

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGABRT};
int g_start_x_server_fd = -1;
struct sigaction g_before_start[std::size(kCrashSignals)];

// Async-signal-safe: a poll and a write. The server's end closes the connection: its socket reads
// its end (or an error), whatever the server sent before it.
void on_start_crash(int signo) {
  pollfd p{g_start_x_server_fd, POLLIN | POLLRDHUP, 0};
  if (g_start_x_server_fd >= 0 && ::poll(&p, 1, 0) == 1 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR))) {
    [[maybe_unused]] const ssize_t written =
        ::write(STDERR_FILENO, kXConnectionLostLine, std::strlen(kXConnectionLostLine));
    _exit(1);
  }
  // Not the server's end: the crash goes on as it would have, once this returns (a fault comes
  // again) or at once (an abort).
  ::signal(signo, SIG_DFL);
  if (signo == SIGABRT) ::raise(signo);
}

}  // namespace

XStartGuard::XStartGuard(int x_server_fd) {
  g_start_x_server_fd = x_server_fd;
  struct sigaction action {};
  action.sa_handler = on_start_crash;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND | SA_NODEFER;
  for (std::size_t i = 0; i < std::size(kCrashSignals); ++i)
    ::sigaction(kCrashSignals[i], &action, &g_before_start[i]);
}

XStartGuard::~XStartGuard() {
  for (std::size_t i = 0; i < std::size(kCrashSignals); ++i)
    ::sigaction(kCrashSignals[i], &g_before_start[i], nullptr);
  g_start_x_server_fd = -1;
}

void watch_x_connection(_XDisplay* display) {
  g_buffer_size = display->bufmax - display->buffer;
  XSetIOErrorHandler(on_io_error);
#ifdef QUARN_HAVE_X_IO_ERROR_EXIT_HANDLER
  XSetIOErrorExitHandler(display, on_io_error_exit, nullptr);
#else
  (void)display;
#endif
}

void x_connection_broken() {
  launcher_end::x_connection_ended(launcher_end::XEndSeen::BeforeExit);
}

}  // namespace quarn::framework::qt
