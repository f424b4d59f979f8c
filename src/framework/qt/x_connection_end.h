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

}  // namespace quarn::framework::qt
