#include "app/x_client.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <thread>

#include "app/display_check.h"
#include "base/utf8.h"
#include "platform/unique_fd.h"

namespace quarn::app {

XConnection& XConnection::operator=(XConnection&& other) noexcept {
  if (this != &other) {
    close();
    connection_ = other.connection_;
    other.connection_ = nullptr;
  }
  return *this;
}

int XConnection::fd() const {
  return connection_ ? xcb_get_file_descriptor(connection_) : -1;
}

void XConnection::close() {
  if (connection_) xcb_disconnect(connection_);
  connection_ = nullptr;
}

namespace {

constexpr std::chrono::milliseconds kPauseBetweenTries{100};

// The X library writes a server's refusal, in the server's own words, to standard error and
// keeps nothing of it: for as long as this lives, what is written there is taken instead. Used
// only before Qt starts, while this thread is the process's only one.
class StandardErrorTaken {
 public:
  StandardErrorTaken() {
    platform::Pipe pipe;
    if (platform::open_pipe(pipe) != 0) return;
    // a reason longer than the pipe holds is cut rather than left blocking the writer
    ::fcntl(pipe.write.get(), F_SETFL, O_NONBLOCK);
    std::fflush(stderr);
    saved_.reset(::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0));
    if (!saved_ || ::dup2(pipe.write.get(), STDERR_FILENO) < 0) {
      saved_.reset();
      return;
    }
    read_ = std::move(pipe.read);
  }
  ~StandardErrorTaken() { give_back(); }
  StandardErrorTaken(const StandardErrorTaken&) = delete;
  StandardErrorTaken& operator=(const StandardErrorTaken&) = delete;

  // Puts standard error back and answers what was written meanwhile.
  std::string give_back() {
    if (!saved_) return {};
    ::dup2(saved_.get(), STDERR_FILENO);
    saved_.reset();
    std::string said;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(read_.get(), buffer, sizeof buffer)) > 0)
      said.append(buffer, static_cast<std::size_t>(got));
    read_.reset();
    return said;
  }

 private:
  platform::UniqueFd saved_;
  platform::UniqueFd read_;
};

// The X library writes its greeting to a socket the server may have closed meanwhile (a server
// starting afresh, or one that drops every client); the write's SIGPIPE, whose default action
// ends the process, would end the launcher before it could say why. For as long as this lives the
// calling thread's writes fail with EPIPE instead, and a SIGPIPE they raised is taken.
class BrokenPipeHeld {
 public:
  BrokenPipeHeld() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t pending;
    already_pending_ = ::sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
    held_ = ::pthread_sigmask(SIG_BLOCK, &pipe_, &before_) == 0;
  }
  ~BrokenPipeHeld() {
    if (!held_) return;
    sigset_t pending;
    if (!already_pending_ && ::sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1) {
      const timespec now{};
      ::sigtimedwait(&pipe_, nullptr, &now);
    }
    ::pthread_sigmask(SIG_SETMASK, &before_, nullptr);
  }
  BrokenPipeHeld(const BrokenPipeHeld&) = delete;
  BrokenPipeHeld& operator=(const BrokenPipeHeld&) = delete;

 private:
  sigset_t pipe_{};
  sigset_t before_{};
  bool already_pending_ = false;
  bool held_ = false;
};

std::string trimmed(std::string text) {
  const auto blank = [](char c) { return c == '\n' || c == '\r' || c == ' ' || c == '\t' || c == '\0'; };
  while (!text.empty() && blank(text.back())) text.pop_back();
  std::size_t start = 0;
  while (start < text.size() && blank(text[start])) ++start;
  return text.substr(start);
}

}  // namespace

XAnswer connect_x_display(std::string_view name, std::chrono::milliseconds patience) {
  const std::string display(name);
  const auto deadline = std::chrono::steady_clock::now() + patience;
  for (;;) {
    // Held while the X library connects: the server then never finds itself without a client.
    const platform::UniqueFd plain = open_x_socket(name);
    if (!plain) return {XAnswer::Kind::Silent, {}, {}};
    StandardErrorTaken words;
    const BrokenPipeHeld pipe_held;
    // (never null: a failure is a connection in its error state, to be given back all the same)
    xcb_connection_t* made = xcb_connect(display.c_str(), nullptr);
    const bool failed = xcb_connection_has_error(made) != 0;
    XConnection connection(made);
    const std::string said = trimmed(words.give_back());
    if (!failed) return {XAnswer::Kind::Connected, {}, std::move(connection)};
    if (!said.empty()) return {XAnswer::Kind::Refused, utf8_lossy(said), {}};
    if (std::chrono::steady_clock::now() >= deadline) return {XAnswer::Kind::Dropped, {}, {}};
    std::this_thread::sleep_for(kPauseBetweenTries);
  }
}

}  // namespace quarn::app
