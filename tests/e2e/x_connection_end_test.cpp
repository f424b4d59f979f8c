// The end of the X connection met in Xlib's I/O error path: each case runs in a child process of
// its own with an Xlib display on its own Xvfb, installs the launcher's handlers, kills the server
// and makes a round trip. The child must say so in Spanish, have its main thread save, and end
// with 1.
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "framework/qt/x_connection_end.h"
#include "support/x_server.h"

// Xlib's header defines None, a name of gtest's own templates: it comes after them.
#include <X11/Xlib.h>

namespace x_connection_end_test {

using quarn::framework::qt::XConnectionEnd;

constexpr char kLost[] = "Se perdió la conexión con el servidor X (la pantalla): Quarn Launcher se cierra.\n";
constexpr char kNotSaved[] =
    "No se pudo esperar a que se guardaran los ajustes de la página: los cambios del último minuto pueden "
    "perderse.\n";

void say(const std::string& line) {
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
}

struct Ended {
  int code = -1;  // the exit status, -1 when the child did not exit by itself
  std::string err;
};

// Runs `body` in a child process and answers how it ended and what it wrote to standard error. A
// child still running after a minute is killed (a hang backstop: each case takes well under a
// second).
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
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFEXITED(status)) ended.code = WEXITSTATUS(status);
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

// A display on `server`, watched by the launcher's handlers: `save` runs as the launcher's would,
// the main thread's work through `queue`. The server is killed at once.
Display* watched_display(const quarn::test::XServer& server, MainQueue& queue, std::function<bool()> save,
                         std::chrono::milliseconds backstop = std::chrono::seconds(30)) {
  XInitThreads();
  Display* display = XOpenDisplay((":" + server.number()).c_str());
  if (!display) _exit(98);
  XConnectionEnd end;
  end.save = std::move(save);
  end.to_main_thread = [&queue](std::function<void()> work) { queue.post(std::move(work)); };
  end.backstop = backstop;
  quarn::framework::qt::watch_x_connection(display, std::move(end));
  ::kill(server.pid(), SIGKILL);
  return display;
}

// Round trips until one finds the server gone, which does not return.
[[noreturn]] void round_trips(Display* display) {
  for (;;) XSync(display, False);
}

// Says where the save ran.
bool saved_here(pthread_t main_thread) {
  say(::pthread_equal(::pthread_self(), main_thread) ? "guardado en el hilo principal\n"
                                                     : "guardado en otro hilo\n");
  return true;
}

class XConnectionEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!server_.found()) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_FALSE(server_.number().empty()) << "Xvfb did not come up";
  }
  quarn::test::XServer server_;
};

namespace {

// The main thread in Xlib (as inside GLX) finds the end: it saves there and then ends.
TEST_F(XConnectionEndTest, FoundOnTheMainThreadItSavesInPlace) {
  const Ended ended = in_child([&] {
    MainQueue queue;
    const pthread_t main_thread = ::pthread_self();
    round_trips(watched_display(server_, queue, [=] { return saved_here(main_thread); }));
  });
  EXPECT_EQ(ended.code, 1);
  EXPECT_EQ(ended.err, std::string(kLost) + "guardado en el hilo principal\n");
}

// Another thread finds it (the web engine's drawing thread): it waits while the main thread saves.
TEST_F(XConnectionEndTest, FoundOnAnotherThreadTheMainThreadSaves) {
  const Ended ended = in_child([&] {
    MainQueue queue;
    const pthread_t main_thread = ::pthread_self();
    Display* display = watched_display(server_, queue, [=] { return saved_here(main_thread); });
    std::thread([display] { round_trips(display); }).detach();
    queue.run();
  });
  EXPECT_EQ(ended.code, 1);
  EXPECT_EQ(ended.err, std::string(kLost) + "guardado en el hilo principal\n");
}

// Xlib keeps the display locked for the thread that found the end; the other threads' calls,
// which the web engine's shutdown waits for, must still return while the main thread saves.
TEST_F(XConnectionEndTest, OtherThreadsCallsReturnWhileTheMainThreadSaves) {
  const Ended ended = in_child([&] {
    MainQueue queue;
    Display* display = nullptr;
    display = watched_display(server_, queue, [&] {
      std::mutex mutex;
      std::condition_variable done;
      bool returned = false;
      std::thread([&] {
        XSync(display, False);
        std::lock_guard lock(mutex);
        returned = true;
        done.notify_one();
      }).detach();
      std::unique_lock lock(mutex);
      // A hang backstop: the call returns at once, or never.
      say(done.wait_for(lock, std::chrono::seconds(20), [&] { return returned; })
              ? "la llamada del otro hilo volvió\n"
              : "la llamada del otro hilo sigue esperando\n");
      return true;
    });
    round_trips(display);
  });
  EXPECT_EQ(ended.code, 1);
  EXPECT_EQ(ended.err, std::string(kLost) + "la llamada del otro hilo volvió\n");
}

// Another I/O error handler, installed after the launcher's, returns: Xlib's exit handler, the
// launcher's on that display, saves.
TEST_F(XConnectionEndTest, AnotherHandlerThatReturnsLeavesItToTheExitHandler) {
  const Ended ended = in_child([&] {
    MainQueue queue;
    const pthread_t main_thread = ::pthread_self();
    Display* display = watched_display(server_, queue, [=] { return saved_here(main_thread); });
    XSetIOErrorHandler([](Display*) {
      say("otro manejador\n");
      return 0;
    });
    round_trips(display);
  });
  EXPECT_EQ(ended.code, 1);
  EXPECT_EQ(ended.err, std::string("otro manejador\n") + kLost + "guardado en el hilo principal\n");
}

// A main thread that never gets to the save (one that hangs) is given up after the backstop, and
// a save that was not seen to end is said so.
TEST_F(XConnectionEndTest, WithoutTheSaveTheBackstopEndsItSayingSo) {
  const Ended never = in_child([&] {
    MainQueue queue;
    Display* display = watched_display(
        server_, queue, [] { return saved_here(pthread_t{}); }, std::chrono::milliseconds(200));
    std::thread([display] { round_trips(display); }).detach();
    for (;;) ::pause();
  });
  EXPECT_EQ(never.code, 1);
  EXPECT_EQ(never.err, std::string(kLost) + kNotSaved);
}

TEST_F(XConnectionEndTest, ASaveNotSeenToEndIsSaidSo) {
  const Ended unseen = in_child([&] {
    MainQueue queue;
    round_trips(watched_display(server_, queue, [] { return false; }));
  });
  EXPECT_EQ(unseen.code, 1);
  EXPECT_EQ(unseen.err, std::string(kLost) + kNotSaved);
}

}  // namespace
}  // namespace x_connection_end_test
