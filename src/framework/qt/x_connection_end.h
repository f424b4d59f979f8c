#pragma once
// The end of the X connection (the X server ended, or dropped the launcher) ends the launcher with
// 1, saying so in Spanish, once the page's storage is written out. Left alone, Qt and Xlib end the
// process at once: Qt's event loop after its warning "The X11 connection broke (error …)", and
// Xlib's I/O error path, which any thread inside Xlib may enter (the main thread inside GLX, the
// web engine's drawing thread), after Qt's handler there has said "The X11 connection broke: …".
//
// Xlib's path holds the display against every other thread from then on: its handler here lets the
// others go (each call on the broken display fails at once), and the main thread does the save,
// in place when it is the one in Xlib, else as soon as its event loop gets to it while the thread
// that found the end waits. A save not done 10 s after the end (a main thread that hangs) is given
// up: the process ends with 1, saying that the page's settings may be lost.
#include <chrono>
#include <functional>

struct _XDisplay;

namespace quarn::framework::qt {

struct XConnectionEnd {
  // Runs once, on the main thread: writes out what must be kept; false when it was not seen to end.
  std::function<bool()> save;
  // Hands `work` to the main thread's event loop, from another thread.
  std::function<void(std::function<void()>)> to_main_thread;
  // How long after the end the process ends without the save.
  std::chrono::milliseconds backstop = std::chrono::seconds(10);
};

// Takes over Xlib's I/O error handler (one for the whole process) and, where the library has it,
// the I/O error exit handler of `display`. Call once, on the main thread, after Qt has opened its
// display (it installs its own handler then).
void watch_x_connection(_XDisplay* display, XConnectionEnd end);

// Qt said the connection broke (either warning). Ends the process; returns only on the main thread
// while its save is already under way (a Qt call inside the save that finds the connection broken),
// and before watch_x_connection, when nothing is at stake yet.
void x_connection_broken();

}  // namespace quarn::framework::qt
