#pragma once
// The launcher ends in one place. It has three ends: an end signal (SIGTERM, SIGHUP, SIGINT), the
// window's own close, and the end of the X connection. They may come in any order and at any
// spacing, on any thread; at a logout they come together. The first of them decides how the
// process ends: by that signal, with the close's code, or with 1 after saying that the connection
// with the X server was lost. It also starts the one sequence of the end, on the main thread:
//   1. the page's storage is written out, once;
//   2. while the display is still there, the rest is taken down (the window, the application,
//      which hands what the launcher put on the clipboard to the clipboard manager);
//   3. the process ends as the first end asked.
// The ends that come later join that sequence. They never start a second save, and they never
// reach into what is being saved or taken down: an end of the X connection met inside the save
// lets it go on (every call on the broken display fails at once from then on), and one met after
// it ends the process at once. One backstop, started by the first end, ends the process 10 s later
// whatever the main thread is doing (a close or a web engine that hangs), saying so while the
// page's storage is not yet written out.
//
// No Qt type here: the shell hands the steps over, and the tests drive the sequence without it.
#include <chrono>
#include <functional>

namespace quarn::framework::qt {

// The line that says why the launcher ends when the X connection's end comes first.
inline constexpr char kXConnectionLostLine[] =
    "Se perdió la conexión con el servidor X (la pantalla): Quarn Launcher se cierra.\n";

// How long the end may take after its first cause before the process ends without it.
inline constexpr std::chrono::seconds kEndBackstop{10};

struct EndSteps {
  // Writes out the page's storage; false when that was not seen to end. Main thread, once.
  std::function<bool()> save;
  // Takes the rest down once the storage is written out and the display still works. Main thread.
  std::function<void()> take_down;
  // Waits, bounded, for a save already under way further up the main thread's stack to be written
  // out; false when it was not.
  std::function<bool()> wait_for_save;
  // Hands `work` to the main thread's event loop, from another thread.
  std::function<void(std::function<void()>)> to_main_thread;
  std::chrono::milliseconds backstop = kEndBackstop;
};

namespace launcher_end {

// Hands over the steps and starts the backstop's thread, which waits for the first end. Call once,
// on the main thread, before any end can be met (before the handlers of the signals and of the X
// connection are installed).
void install(EndSteps steps);

// An end signal came. Async-signal-safe. True when it is the launcher's first end: its handler
// then asks the event loop to stop, which ends in `event_loop_returned`.
bool signal_received(int signo);

// The main thread's event loop returned `code` (the window closed, or a signal stopped it): the
// sequence runs, and the process ends.
[[noreturn]] void event_loop_returned(int code);

// Where the end of the X connection was met.
enum class XEndSeen {
  // Inside Xlib's I/O error handlers: returning lets Xlib's call fail and its caller go on.
  InXlib,
  // Where the process ends as soon as this returns: Qt's warning, or Xlib without an exit handler.
  BeforeExit,
};
// The X connection ended. Before `install`, nothing is at stake yet: it says why the launcher ends
// and ends it with 1. Otherwise on the main thread it returns only inside Xlib while the save is
// under way. On another thread it hands the sequence to the main thread and returns where Xlib
// lets its caller go on (the main thread's save may wait for that thread, the web engine's drawing
// thread, to let go of the page's drawing); else it waits there for the process to end.
void x_connection_ended(XEndSeen seen);

// Ends the process as `signo` ends a program that does not catch it, so that whoever started it
// sees which signal ended it.
[[noreturn]] void end_by_signal(int signo);

}  // namespace launcher_end

}  // namespace quarn::framework::qt
