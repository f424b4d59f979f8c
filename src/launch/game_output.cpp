#include "launch/game_output.h"

#include <algorithm>
#include <array>
#include <chrono>

#include "base/ascii.h"
#include "base/text.h"
#include "base/utf8.h"

namespace quarn::launch {

namespace {

constexpr std::string_view kTokenMask = "[TOKEN REDACTADO]";
constexpr std::string_view kValueMask = "[REDACTADO]";
constexpr std::array<std::string_view, 3> kValueMarkers = {"--accesstoken ", "authorization: bearer ",
                                                           "access_token="};
constexpr std::size_t kReadBufferBytes = 8192;
// A game that writes its log line by line would wake the reader for every line: after a read
// that found little, the reader lets the next lines gather this long. A game that writes faster
// fills the buffer and is read again at once, so it is never held back.
constexpr std::chrono::milliseconds kGatherTime{20};

// Position of `marker` (lower case) in `text` from `from`, ASCII case ignored.
std::size_t find_ascii_nocase(std::string_view text, std::string_view marker, std::size_t from) {
  if (marker.size() > text.size()) return std::string_view::npos;
  for (std::size_t i = from; i + marker.size() <= text.size(); ++i) {
    std::size_t j = 0;
    while (j < marker.size() && ascii_lower(text[i + j]) == marker[j]) ++j;
    if (j == marker.size()) return i;
  }
  return std::string_view::npos;
}

// Where a value after a marker ends: white space, a quote, an apostrophe or an ampersand. A
// secret's mask inside the value belongs to it, though it holds a space: the value is hidden
// whole under one mask rather than cut halfway through that one.
std::size_t value_end(std::string_view text, std::size_t pos) {
  while (pos < text.size()) {
    if (text.substr(pos).starts_with(kTokenMask)) {
      pos += kTokenMask.size();
      continue;
    }
    const char c = text[pos];
    if (c == '"' || c == '&' || c == '\'') return pos;
    const Utf8Char ch = decode_utf8(text, pos);
    if (is_unicode_white_space(ch.code_point)) return pos;
    pos += ch.length;
  }
  return pos;
}

bool is_continuation_byte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// A stretch of a line to hide, [begin, end).
struct Span {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// Adds where `secret` stands in `text`, copies that overlap each other included; with
// `cut_short`, also the end of `text` when it holds a start of the secret that the cut left
// unfinished. One pass over the text, whatever it holds.
void find_secret(std::string_view text, const SessionSecrets::Secret& secret, bool cut_short,
                 std::vector<Span>& spans) {
  const std::string& s = secret.text;
  std::size_t matched = 0;  // bytes of `s` that end at the current position
  for (std::size_t i = 0; i < text.size(); ++i) {
    while (matched > 0 && text[i] != s[matched]) matched = secret.border[matched - 1];
    if (text[i] == s[matched]) ++matched;
    if (matched == s.size()) {
      spans.push_back({i + 1 - s.size(), i + 1});
      matched = secret.border[matched - 1];
    }
  }
  if (cut_short && matched > 0) spans.push_back({text.size() - matched, text.size()});
}

// `text` with each group of overlapping spans replaced by one mask; spans that only touch get
// a mask each.
std::string mask_spans(std::string_view text, std::vector<Span> spans) {
  std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.begin < b.begin; });
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  for (std::size_t i = 0; i < spans.size();) {
    Span group = spans[i++];
    while (i < spans.size() && spans[i].begin < group.end) group.end = std::max(group.end, spans[i++].end);
    out.append(text.substr(pos, group.begin - pos));
    out.append(kTokenMask);
    pos = group.end;
  }
  out.append(text.substr(pos));
  return out;
}

void handle_line(const OutputReader& reader, std::string_view line, bool cut_short, bool from_stdout) {
  std::string redacted = redact_log_line(line, *reader.secrets, cut_short);
  const std::string_view level = from_stdout ? stdout_line_level(redacted) : "ERROR";
  reader.recent->remember(redacted);
  emit_game_log(*reader.app, reader.instance_id, level, redacted);
}

void stream_game_output(const OutputReader& reader, platform::ReadPipe pipe, bool from_stdout) {
  std::array<char, kReadBufferBytes> buffer{};
  LineSplitter splitter;
  auto on_line = [&](const std::string& line, bool cut_short) {
    handle_line(reader, line, cut_short, from_stdout);
  };
  for (;;) {
    auto n = pipe.read(buffer.data(), buffer.size(), reader.stop.get());
    if (!n || *n == 0) break;
    splitter.feed(std::string_view(buffer.data(), *n), on_line);
    if (*n < buffer.size() / 2 && reader.stop && reader.stop->wait_for(kGatherTime)) break;
  }
  splitter.finish(on_line);
  pipe.close();
}

}  // namespace

SessionSecrets::SessionSecrets(std::initializer_list<std::string> secrets) {
  for (const std::string& text : secrets) {
    // Shorter secrets are not looked for at all.
    if (text.size() < kMinSecretBytes) continue;
    Secret secret{text, std::vector<std::size_t>(text.size(), 0)};
    for (std::size_t i = 1, k = 0; i < text.size(); ++i) {
      while (k > 0 && text[i] != text[k]) k = secret.border[k - 1];
      if (text[i] == text[k]) ++k;
      secret.border[i] = k;
    }
    secrets_.push_back(std::move(secret));
  }
}

void RecentLines::remember(std::string line) {
  std::lock_guard guard(lock_);
  while (lines_.size() >= kRecentLinesKept) lines_.pop_front();
  lines_.push_back(std::move(line));
}

std::vector<std::string> RecentLines::snapshot() const {
  std::lock_guard guard(lock_);
  return {lines_.begin(), lines_.end()};
}

std::string_view cut_at_char_boundary(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  std::size_t end = max_bytes;
  // Back off over continuation bytes to the start of the character that would be split.
  while (end > 0 && is_continuation_byte(text[end])) --end;
  return text.substr(0, end);
}

std::string redact_log_line(std::string_view line, const SessionSecrets& secrets, bool cut_short) {
  // Every secret is looked for in the line as read, before anything is replaced or cut, so that
  // no mask can join with what follows it into a copy and no cut can bring a piece into view.
  std::vector<Span> spans;
  for (const SessionSecrets::Secret& secret : secrets.secrets()) find_secret(line, secret, cut_short, spans);
  std::string text = spans.empty() ? std::string(line) : mask_spans(line, std::move(spans));
  for (std::string_view marker : kValueMarkers) {
    std::size_t at = find_ascii_nocase(text, marker, 0);
    while (at != std::string_view::npos) {
      const std::size_t start = at + marker.size();
      // A value that is already a hidden secret stays as it is: its mask holds a space, which
      // would end the value halfway through the mask.
      if (std::string_view(text).substr(start).starts_with(kTokenMask)) {
        at = find_ascii_nocase(text, marker, start + kTokenMask.size());
        continue;
      }
      const std::size_t end = value_end(text, start);
      text.replace(start, end - start, kValueMask);
      at = find_ascii_nocase(text, marker, start + kValueMask.size());
    }
  }
  if (text.size() > kMaxEmittedLineBytes)
    text.resize(cut_at_char_boundary(text, kMaxEmittedLineBytes).size());
  return text;
}

std::string_view stdout_line_level(std::string_view line) {
  if (line.find("/ERROR") != std::string_view::npos || line.find("Exception") != std::string_view::npos ||
      line.find("FATAL") != std::string_view::npos)
    return "ERROR";
  if (line.find("/WARN") != std::string_view::npos) return "WARN";
  return "INFO";
}

void emit_game_log(framework::AppHandle& app, const std::string& instance_id, std::string_view level,
                   const std::string& line) {
  nlohmann::ordered_json payload;
  payload["instanceId"] = instance_id;
  payload["level"] = level;
  payload["line"] = line;
  app.emit_stream("game-log", payload, {kConsoleLinesKept, level == "ERROR"});
}

void LineSplitter::keep(std::string_view piece) {
  if (truncated_) return;  // the rest of a cut line is dropped
  const std::size_t room = max_ - pending_.size();
  if (piece.size() <= room) {
    pending_.append(piece);
    return;
  }
  pending_.append(piece.substr(0, room));
  truncated_ = true;
  if (!is_continuation_byte(piece[room])) return;
  // The cut splits a character: it goes whole (ill-formed bytes are left to the check of the
  // line).
  std::size_t lead = pending_.size();
  while (lead > 0 && pending_.size() - lead < 3 && is_continuation_byte(pending_[lead - 1])) --lead;
  if (lead > 0 && static_cast<unsigned char>(pending_[lead - 1]) >= 0xC0) pending_.resize(lead - 1);
}

std::string LineSplitter::take_line(bool ended_by_feed) {
  if (ended_by_feed && !truncated_ && !pending_.empty() && pending_.back() == '\r') pending_.pop_back();
  truncated_ = false;
  std::string line = is_valid_utf8(pending_) ? std::move(pending_) : utf8_lossy(pending_);
  pending_.clear();
  return line;
}

void stream_game_stdout(OutputReader reader, platform::ReadPipe pipe) {
  stream_game_output(reader, std::move(pipe), true);
}

void stream_game_stderr(OutputReader reader, platform::ReadPipe pipe) {
  stream_game_output(reader, std::move(pipe), false);
}

GameOutputReaders::GameOutputReaders(OutputReader reader, platform::ReadPipe out, platform::ReadPipe err)
    : stop_(std::make_shared<platform::PipeStop>()), progress_(std::make_shared<Progress>()) {
  reader.stop = stop_;
  auto run = [reader, progress = progress_](void (*body)(OutputReader, platform::ReadPipe),
                                            platform::ReadPipe pipe) {
    body(reader, std::move(pipe));
    std::lock_guard guard(progress->lock);
    --progress->reading;
    progress->ended.notify_all();
  };
  out_ = std::thread(run, stream_game_stdout, std::move(out));
  err_ = std::thread(run, stream_game_stderr, std::move(err));
}

GameOutputReaders::~GameOutputReaders() {
  finish(std::chrono::milliseconds(0));
}

void GameOutputReaders::finish(std::chrono::milliseconds grace) {
  if (!progress_) return;
  {
    std::unique_lock guard(progress_->lock);
    if (!progress_->ended.wait_for(guard, grace, [&] { return progress_->reading == 0; })) stop_->raise();
  }
  join();
}

void GameOutputReaders::join() {
  if (out_.joinable()) out_.join();
  if (err_.joinable()) err_.join();
}

}  // namespace quarn::launch
