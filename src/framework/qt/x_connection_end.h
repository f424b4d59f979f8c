#pragma once
// The end of the X connection (the X server ended, or dropped the launcher) is one of the
// launcher's ends (launcher_end.h). Left alone, Qt and Xlib end the process at once: Qt's event
// loop after its warning "The X11 connection broke (error …)", and Xlib's I/O error path, which
// any thread inside Xlib may enter (the main thread inside GLX, the web engine's drawing thread),
// after Qt's handler there has said "The X11 connection broke: …". Here both lead to the launcher's
// end instead.
//
// Xlib's path holds the display against every other thread from then on: its handler here lets the
// others go first, so that each of their calls on the broken display fails at once.

struct _XDisplay;

namespace quarn::framework::qt {

// Takes over Xlib's I/O error handler (one for the whole process) and, where the library has it,
// the I/O error exit handler of `display`. Call once, on the main thread, after Qt has opened its
// display (it installs its own handler then) and after the launcher's end is installed.
void watch_x_connection(_XDisplay* display);

// Qt said the connection broke (either warning); it ends the process as soon as this returns, so
// this returns only where the launcher's end has nothing more to do.
void x_connection_broken();

// While Qt makes its application, its X platform reads the screens' replies without checking them:
// an X server that ends at that moment crashes it (a missing reply read). Nothing is stored yet.
// For as long as this lives, a crash (SIGSEGV, SIGBUS, SIGABRT) with the X server seen gone on
// `x_server_fd`, a connection of the launcher's own to it, is that server's end: the launcher says
// so in Spanish and ends with 1. A crash while the server is there stays what it is.
class XStartGuard {
 public:
  explicit XStartGuard(int x_server_fd);
  ~XStartGuard();
  XStartGuard(const XStartGuard&) = delete;
  XStartGuard& operator=(const XStartGuard&) = delete;
};

}  // namespace quarn::framework::qt
