// The launcher's end, met as it is in the real program: each case runs in a child process of its
// own with an Xlib display on its own Xvfb, installs the launcher's end and its Xlib handlers, and
// brings its ends about in some order (the X server killed, a round trip that finds it gone, the
// event loop's return, a signal). The child must save once, take down only while the display
// works, say why it ends in Spanish where the X connection's end came first, and end as the first
// end asked.
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "framework/qt/launcher_end.h"
#include "framework/qt/x_connection_end.h"
#include "support/x_server.h"

// Xlib's header defines None, a name of gtest's own templates: it comes after them; its internal
// one, for a request made as Mesa's GLX makes them, defines min and max.
#include <X11/Xlib.h>
#include <X11/Xlibint.h>
#undef min
#undef max

namespace launcher_end_test {

namespace end = quarn::framework::qt::launcher_end;
using quarn::framework::qt::EndSteps;

constexpr char kLost[] = "Se perdió la conexión con el servidor X (la pantalla): Quarn Launcher se cierra.\n";
constexpr char kNotSaved[] =
    "No se pudo esperar a que se guardaran los ajustes de la página: los cambios del último minuto pueden "
    "perderse.\n";
constexpr char kGivenUp[] =
    "Quarn Launcher no terminó de cerrarse en 10 segundos: se cierra sin esperar más, y los cambios del "
    "último minuto en los ajustes de la página pueden perderse.\n";

void say(const std::string& line) {
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
}

struct Ended {
  int code = -1;    // the exit status, -1 when the child did not exit by itself
  int signal = 0;   // the signal that ended it, 0 when none did
  std::string err;  // what it wrote to standard error
};

// Runs `body` in a child process and answers how it ended. A child still running after a minute
// is killed (a hang backstop: each case takes well under a second, or its backstop's 200 ms).
Ended in_child(const std::function<void()>& body) {
  int out[2];
  if (::pipe(out) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], STDERR_FILENO);
    ::close(out[0]);
    body();
    _exit(99);
  }
  ::close(out[1]);
  Ended ended;
  char buffer[4096];
  for (pollfd p{out[0], POLLIN, 0}; ::poll(&p, 1, 60'000) == 1;) {
    const ssize_t got = ::read(out[0], buffer, sizeof buffer);
    if (got <= 0) break;
    ended.err.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(out[0]);
  // (its standard error closes as it ends, a moment before it can be waited for)
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (::waitpid(pid, &status, WNOHANG) != pid) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return ended;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (WIFEXITED(status)) ended.code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) ended.signal = WTERMSIG(status);
  return ended;
}

// The work handed to the main thread, which runs it forever (as the event loop would).
class MainQueue {
 public:
  void post(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    work_.push_back(std::move(work));
    ready_.notify_one();
  }
  [[noreturn]] void run() {
    for (;;) {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [&] { return !work_.empty(); });
      auto work = std::move(work_.front());
      work_.pop_front();
      lock.unlock();
      work();
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> work_;
};

// The launcher's end with these steps, the main thread's work going through `queue`. Steps left
// empty say that they ran, and a save succeeds.
void install_end(MainQueue& queue, EndSteps steps,
                 std::chrono::milliseconds backstop = std::chrono::seconds(30)) {
  if (!steps.save) steps.save = [] { return say("guardado\n"), true; };
  if (!steps.take_down) steps.take_down = [] { say("desmontado\n"); };
  if (!steps.wait_for_save) steps.wait_for_save = [] { return say("esperado\n"), true; };
  steps.to_main_thread = [&queue](std::function<void()> work) { queue.post(std::move(work)); };
  steps.backstop = backstop;
  end::install(std::move(steps));
}

// A display on `server`, watched by the launcher's handlers.
Display* watched_display(const quarn::test::XServer& server) {
  XInitThreads();
  Display* display = XOpenDisplay((":" + server.number()).c_str());
  if (!display) _exit(98);
  quarn::framework::qt::watch_x_connection(display);
  return display;
}

// Kills the server and waits until the display's connection has seen it go: the next round trip
// finds the end.
void kill_and_wait(const quarn::test::XServer& server, Display* display) {
  ::kill(server.pid(), SIGKILL);
  char byte;
  for (pollfd p{ConnectionNumber(display), POLLIN, 0}; ::poll(&p, 1, 60'000) == 1;)
    if (::recv(p.fd, &byte, 1, MSG_PEEK) <= 0) return;
}

// Round trips until one finds the server gone, which does not return on the main thread.
[[noreturn]] void round_trips(Display* display) {
  for (;;) XSync(display, False);
}

// A request made as Mesa's GLX makes them: written through the pointer Xlib hands out, unchecked.
void request_as_glx_does(Display* dpy) {
  LockDisplay(dpy);
  auto* req = static_cast<xResourceReq*>(_XGetRequest(dpy, X_MapWindow, SIZEOF(xResourceReq)));
  req->id = 1;
  UnlockDisplay(dpy);
  SyncHandle();
}

// The web engine's drawing thread: its round trip finds the server gone, and it goes on drawing
// and destroying its surfaces, many times the output buffer's worth of requests.
void finds_it_and_goes_on(Display* display) {
  XSync(display, False);
  for (int i = 0; i < 20'000; ++i) request_as_glx_does(display);
}

void another_thread_finds_it(Display* display) {
  std::thread([display] {
    finds_it_and_goes_on(display);
    for (;;) ::pause();
  }).detach();
}

// Another thread finds the end and goes on; true once it has. A hang backstop: it returns at once,
// or never.
bool returned_on_another_thread(Display* display) {
  std::mutex mutex;
  std::condition_variable done;
  bool returned = false;
  std::thread([&] {
    finds_it_and_goes_on(display);
    std::lock_guard lock(mutex);
    returned = true;
    done.notify_one();
  }).detach();
  std::unique_lock lock(mutex);
  return done.wait_for(lock, std::chrono::seconds(20), [&] { return returned; });
}

// Says where the save ran.
bool saved_here(pthread_t main_thread) {
  say(::pthread_equal(::pthread_self(), main_thread) ? "guardado en el hilo principal\n"
                                                     : "guardado en otro hilo\n");
  return true;
}

class LauncherEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!server_.found()) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_FALSE(server_.number().empty()) << "Xvfb did not come up";
  }
  quarn::test::XServer server_;
};

namespace {

// The window's close, with the display there: the save, then the take-down, then the close's code.
TEST_F(LauncherEndTest, TheCloseSavesTakesDownAndEndsWithItsCode) {
  const Ended ended = in_child([&] {
    MainQueue queue;
    install_end(queue, {});
    watched_display(server_);
    end::event_loop_returned(7);
  });
  EXPECT_EQ(ended.code, 7);
  EXPECT_EQ(ended.err, "guardado\ndesmontado\n");
}

// The X connection's end comes first, found on the main thread in Xlib (as inside GLX): it saves
// there, takes nothing down through the broken connection, and ends with 1.
TEST_F(LauncherEndTest, FoundOnTheMainThreadItSavesInPlace) {
  const Ended ended = in_child([&] {
    MainQueue queue;
    const pthread_t main_thread = ::pthread_self();
    install_end(queue, {.save = [=] { return saved_here(main_thread); }});
    Display* display = watched_display(server_);
    kill_and_wait(server_, display);
    round_trips(display);
  });
  EXPECT_EQ(ended.code, 1);
  EXPECT_EQ(ended.err, std::string(kLost) + "guardado en el hilo principal\n");
}

// Another thread finds it (the web engine's drawing thread): it waits while the main thread saves.
TEST_F(LauncherEndTest, FoundOnAnotherThreadTheMainThreadSaves) {
  const Ended ended = in_child([&] {
    MainQueue queue;
    const pthread_t main_thread = ::pthread_self();
    install_end(queue, {.save = [=] { return saved_here(main_thread); }});
    Display* display = watched_display(server_);
    kill_and_wait(server_, display);
    another_thread_finds_it(display);
    queue.run();
  });
  EXPECT_EQ(ended.code, 1);
  EXPECT_EQ(ended.err, std::string(kLost) + "guardado en el hilo principal\n");
}

// Xlib keeps the display locked for the thread that found the end; the other threads' calls,
// which the web engine's shutdown waits for, must still return while the main thread saves.
TEST_F(LauncherEndTest, OtherThreadsCallsReturnWhileTheMainThreadSaves) {
  const Ended ended = in_child([&] {
    MainQueue queue;
    Display* display = nullptr;
    install_end(queue, {.save = [&] {
                  say(returned_on_another_thread(display) ? "la llamada del otro hilo volvió\n"
                                                          : "la llamada del otro hilo sigue esperando\n");
                  return true;
                }});
    display = watched_display(server_);
    kill_and_wait(server_, display);
    round_trips(display);
  });
  EXPECT_EQ(ended.code, 1);
  EXPECT_EQ(ended.err, std::string(kLost) + "la llamada del otro hilo volvió\n");
}

// Another I/O error handler, installed after the launcher's, returns: Xlib's exit handler, the
// launcher's on that display, saves.
TEST_F(LauncherEndTest, AnotherHandlerThatReturnsLeavesItToTheExitHandler) {
  const Ended ended = in_child([&] {
    MainQueue queue;
    install_end(queue, {});
    Display* display = watched_display(server_);
    XSetIOErrorHandler([](Display*) {
      say("otro manejador\n");
      return 0;
    });
    kill_and_wait(server_, display);
    round_trips(display);
  });
  EXPECT_EQ(ended.code, 1);
  EXPECT_EQ(ended.err, std::string("otro manejador\n") + kLost + "guardado\n");
}

// The second end comes while the first one's save is under way, as at a logout: the save goes on
// and is the only one, nothing is taken down through the broken connection, and the process ends
// as the first end asked (here the window's close, with its code; a signal, by that signal). Met
// in Xlib (the page's drawing as it is deleted), on another thread (the web engine's drawing
// thread, which the page's deletion waits for: it must go on), or through Qt's warning, which would
// end the process as soon as it returned: that one waits for the save under way to be written out.
TEST_F(LauncherEndTest, AnEndMetDuringTheSaveJoinsIt) {
  enum class Where { MainThreadInXlib, OtherThread, BeforeExit };
  struct Case {
    Where where;
    int signal;  // the first end's signal; 0: the window's close, with 7
    std::string err;
  };
  const Case cases[] = {
      {Where::MainThreadInXlib, 0, "guardando\nguardado\n"},
      {Where::MainThreadInXlib, SIGTERM, "guardando\nguardado\n"},
      {Where::OtherThread, 0, "guardando\nguardado\n"},
      {Where::OtherThread, SIGHUP, "guardando\nguardado\n"},
      {Where::BeforeExit, 0, "guardando\nesperado\n"},
      {Where::BeforeExit, SIGTERM, "guardando\nesperado\n"},
  };
  for (const Case& c : cases) {
    quarn::test::XServer server;
    ASSERT_FALSE(server.number().empty());
    const Ended ended = in_child([&] {
      MainQueue queue;
      Display* display = nullptr;
      install_end(queue, {.save = [&] {
                    say("guardando\n");
                    kill_and_wait(server, display);
                    if (c.where == Where::MainThreadInXlib) XSync(display, False);
                    if (c.where == Where::BeforeExit) quarn::framework::qt::x_connection_broken();
                    // the save waits for the thread that finds the end, as the page's deletion
                    // waits for the web engine's drawing thread
                    if (c.where == Where::OtherThread && !returned_on_another_thread(display))
                      say("el otro hilo no volvió\n");
                    return say("guardado\n"), true;
                  }});
      display = watched_display(server);
      if (c.signal) end::signal_received(c.signal);
      end::event_loop_returned(7);
    });
    const std::string where = "case " + std::to_string(&c - cases);
    EXPECT_EQ(ended.code, c.signal ? -1 : 7) << where;
    EXPECT_EQ(ended.signal, c.signal) << where;
    EXPECT_EQ(ended.err, c.err) << where;
  }
}

// The X connection's end after the storage is written out, while the rest is taken down: nothing
// is left to wait for, and the process ends at once as the first end asked.
TEST_F(LauncherEndTest, AnEndMetDuringTheTakeDownEndsAtOnce) {
  const Ended ended = in_child([&] {
    MainQueue queue;
    Display* display = nullptr;
    install_end(queue, {.take_down = [&] {
                  say("desmontando\n");
                  kill_and_wait(server_, display);
                  XSync(display, False);
                  say("no alcanzado\n");
                }});
    display = watched_display(server_);
    end::event_loop_returned(7);
  });
  EXPECT_EQ(ended.code, 7);
  EXPECT_EQ(ended.err, "guardado\ndesmontando\n");
}

// A signal first, and the X connection's end before the event loop has stopped: the main thread
// saves once where the end finds it, and the process ends by the signal.
TEST_F(LauncherEndTest, ASignalFirstThenTheXEndSavesOnceAndEndsByTheSignal) {
  const Ended ended = in_child([&] {
    MainQueue queue;
    install_end(queue, {});
    Display* display = watched_display(server_);
    end::signal_received(SIGTERM);
    end::signal_received(SIGHUP);  // a later one changes nothing
    kill_and_wait(server_, display);
    round_trips(display);
  });
  EXPECT_EQ(ended.signal, SIGTERM);
  EXPECT_EQ(ended.err, "guardado\n");
}

// A main thread that never gets to the save (one that hangs) is given up after the backstop, and
// a save that was not seen to end is said so. A take-down that hangs after the save costs nothing:
// the backstop ends the process as asked, without a word.
TEST_F(LauncherEndTest, TheBackstopEndsWhatHangsAndSaysWhatMayBeLost) {
  const Ended never = in_child([&] {
    MainQueue queue;
    install_end(queue, {}, std::chrono::milliseconds(200));
    Display* display = watched_display(server_);
    kill_and_wait(server_, display);
    another_thread_finds_it(display);
    for (;;) ::pause();
  });
  EXPECT_EQ(never.code, 1);
  EXPECT_EQ(never.err, std::string(kLost) + kNotSaved);

  const Ended signalled = in_child([&] {
    MainQueue queue;
    install_end(queue, {}, std::chrono::milliseconds(200));
    end::signal_received(SIGTERM);
    for (;;) ::pause();
  });
  EXPECT_EQ(signalled.signal, SIGTERM);
  EXPECT_EQ(signalled.err, kGivenUp);

  const Ended hung = in_child([&] {
    MainQueue queue;
    install_end(queue,
                {.take_down =
                     [] {
                       for (;;) ::pause();
                     }},
                std::chrono::milliseconds(200));
    end::event_loop_returned(7);
  });
  EXPECT_EQ(hung.code, 7);
  EXPECT_EQ(hung.err, "guardado\n");
}

TEST_F(LauncherEndTest, ASaveNotSeenToEndIsSaidSo) {
  const Ended unseen = in_child([&] {
    MainQueue queue;
    install_end(queue, {.save = [] { return false; }});
    Display* display = watched_display(server_);
    kill_and_wait(server_, display);
    round_trips(display);
  });
  EXPECT_EQ(unseen.code, 1);
  EXPECT_EQ(unseen.err, std::string(kLost) + kNotSaved);
}

// Before the launcher's end is installed (Qt still starting) nothing is stored yet: the end of the
// X connection says why the launcher ends, and ends it with 1 at once, without the exit handlers
// that would run under Qt's half-started threads.
TEST_F(LauncherEndTest, BeforeTheEndIsInstalledTheXEndEndsAtOnce) {
  const Ended ended = in_child([&] {
    std::atexit([] { say("manejador de salida\n"); });
    quarn::framework::qt::x_connection_broken();
  });
  EXPECT_EQ(ended.code, 1);
  EXPECT_EQ(ended.err, kLost);
}

// While Qt starts, its X platform may crash on a server that has just ended (a missing reply read):
// with the server seen gone on the launcher's own connection, that crash is the server's end; with
// the server there, or once Qt has started, a crash stays a crash.
TEST_F(LauncherEndTest, ACrashWhileQtStartsIsTheXEndOnlyWithTheServerGone) {
  struct Case {
    bool server_gone;
    bool guarded;
    int signal;  // the crash
    Ended expected;
  };
  const Case cases[] = {
      {true, true, SIGSEGV, {1, 0, kLost}},      {true, true, SIGABRT, {1, 0, kLost}},
      {false, true, SIGSEGV, {-1, SIGSEGV, ""}}, {false, true, SIGABRT, {-1, SIGABRT, ""}},
      {true, false, SIGSEGV, {-1, SIGSEGV, ""}},
  };
  for (const Case& c : cases) {
    quarn::test::XServer server;
    ASSERT_FALSE(server.number().empty());
    const Ended ended = in_child([&] {
      Display* display = XOpenDisplay((":" + server.number()).c_str());
      if (!display) _exit(98);
      ::signal(SIGSEGV, SIG_DFL);  // (the test framework's own handlers out of the way)
      ::signal(SIGABRT, SIG_DFL);
      std::optional<quarn::framework::qt::XStartGuard> guard(std::in_place, ConnectionNumber(display));
      if (!c.guarded) guard.reset();
      if (c.server_gone) kill_and_wait(server, display);
      if (c.signal == SIGSEGV) *static_cast<volatile int*>(nullptr) = 1;
      std::abort();
    });
    const std::string where = "case " + std::to_string(&c - cases);
    EXPECT_EQ(ended.code, c.expected.code) << where;
    EXPECT_EQ(ended.signal, c.expected.signal) << where;
    EXPECT_EQ(ended.err, c.expected.err) << where;
  }
}

}  // namespace
}  // namespace launcher_end_test
