#pragma once
// What becomes of each line the game writes: secrets hidden, a level given, kept among the
// recent lines for the crash analysis, and sent to the page as a "game-log" event.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/app_handle.h"
#include "platform/game_process.h"

namespace quarn::launch {

inline constexpr std::size_t kMaxEmittedLineBytes = 8000;
// What one line may hold while it is read; the rest of an overlong line is dropped unread into
// memory. Well above the emitted size, so that redaction still sees whole values.
inline constexpr std::size_t kMaxReadLineBytes = 64 * 1024;
inline constexpr std::size_t kRecentLinesKept = 500;
// The lines the page's console keeps: of a flood, no older ones than these cross to the page.
inline constexpr std::size_t kConsoleLinesKept = 500;
// Secrets this short are not looked for: they would hide ordinary words.
inline constexpr std::size_t kMinSecretBytes = 8;

// The access token of the game, or nothing for an offline account; never changed once made.
// Each secret keeps the table its search needs, made once for all the lines of the game.
class SessionSecrets {
 public:
  struct Secret {
    std::string text;
    // For each start of `text`, the length of its longest proper start that also ends it.
    std::vector<std::size_t> border;
  };
  SessionSecrets() = default;
  SessionSecrets(std::initializer_list<std::string> secrets);
  const std::vector<Secret>& secrets() const { return secrets_; }

 private:
  std::vector<Secret> secrets_;
};

// The last lines of both streams after redaction, oldest first.
class RecentLines {
 public:
  void remember(std::string line);
  std::vector<std::string> snapshot() const;

 private:
  mutable std::mutex lock_;
  std::deque<std::string> lines_;
};

// Every occurrence of each secret (longer than 7 bytes) becomes "[TOKEN REDACTADO]": copies
// that overlap are hidden together under one mask, and when the line was `cut_short` (what the
// game wrote went on past its end), an end of the line that starts a secret is hidden too. Then
// the value after every occurrence of "--accesstoken ", "authorization: bearer " and
// "access_token=" (ASCII case ignored) becomes "[REDACTADO]" (a value that begins with a
// secret's mask keeps that mask; one that runs on into it goes whole under "[REDACTADO]"); the
// result is cut to 8000 bytes at a character boundary. `line` is valid UTF-8.
std::string redact_log_line(std::string_view line, const SessionSecrets& secrets, bool cut_short = false);

// "ERROR", "WARN" or "INFO" for a line of standard output.
std::string_view stdout_line_level(std::string_view line);

// The longest start of `text` of at most `max_bytes` bytes that does not split a character.
std::string_view cut_at_char_boundary(std::string_view text, std::size_t max_bytes);

// Sent as a stream of which the page keeps the newest kConsoleLinesKept lines; an "ERROR" line is
// marked, since it also lights the console's error dot.
void emit_game_log(framework::AppHandle& app, const std::string& instance_id, std::string_view level,
                   const std::string& line);

// Splits a byte stream into lines at line feeds (a carriage return before the feed is dropped),
// keeping at most `max_line_bytes` of each line, cut before a character it would split;
// ill-formed UTF-8 is replaced by U+FFFD.
class LineSplitter {
 public:
  explicit LineSplitter(std::size_t max_line_bytes = kMaxReadLineBytes) : max_(max_line_bytes) {}
  // Calls `on_line(line, cut_short)` with each line completed by `bytes`; `cut_short` tells that
  // the rest of the line was dropped.
  template <class F>
  void feed(std::string_view bytes, F&& on_line) {
    for (;;) {
      const std::size_t feed = bytes.find('\n');
      keep(bytes.substr(0, feed));
      if (feed == std::string_view::npos) return;
      const bool cut_short = truncated_;
      on_line(take_line(true), cut_short);
      bytes.remove_prefix(feed + 1);
    }
  }
  // The last line of a stream that did not end with a line feed.
  template <class F>
  void finish(F&& on_line) {
    const bool cut_short = truncated_;
    if (!pending_.empty()) on_line(take_line(false), cut_short);
  }

 private:
  // Adds a piece of the pending line, up to the cap.
  void keep(std::string_view piece);
  // The pending bytes as a line of valid UTF-8; they are cleared.
  std::string take_line(bool ended_by_feed);
  std::size_t max_;
  std::string pending_;
  bool truncated_ = false;  // bytes of the pending line were dropped
};

// The bodies of the two reader threads: read the pipe to its end (or to a read failure, or until
// `stop` is raised) and handle every line as described above.
struct OutputReader {
  framework::AppHandle* app;
  std::string instance_id;
  std::shared_ptr<RecentLines> recent;
  std::shared_ptr<const SessionSecrets> secrets;
  std::shared_ptr<const platform::PipeStop> stop;  // may be null: read to the end
};
void stream_game_stdout(OutputReader reader, platform::ReadPipe pipe);
void stream_game_stderr(OutputReader reader, platform::ReadPipe pipe);

// The two reader threads of one game, standard output first. Each ends by itself at the end of
// its stream, which normally comes with the game's exit; a process the game started may keep
// the outputs open longer, so once the game has ended the readers are given a short while to
// drain what it wrote and are then stopped.
class GameOutputReaders {
 public:
  GameOutputReaders() = default;
  GameOutputReaders(OutputReader reader, platform::ReadPipe out, platform::ReadPipe err);
  GameOutputReaders(GameOutputReaders&&) = default;
  // Only into readers that hold no threads.
  GameOutputReaders& operator=(GameOutputReaders&&) = default;
  // Stops and joins readers that were not finished.
  ~GameOutputReaders();

  // Waits until both readers have ended or `grace` has passed, stops those still reading, and
  // joins both.
  void finish(std::chrono::milliseconds grace);
  // Waits until both readers have ended by themselves.
  void join();

 private:
  struct Progress {
    std::mutex lock;
    std::condition_variable ended;
    int reading = 2;
  };
  std::shared_ptr<platform::PipeStop> stop_;
  std::shared_ptr<Progress> progress_;
  std::thread out_;
  std::thread err_;
};

}  // namespace quarn::launch
