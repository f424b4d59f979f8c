/*
 * Collects events in arrival order and hands them over as JSON arrays. Plain events are all kept,
 * while those of a named stream are thinned by trimming, both as they pile up and just before a
 * take. The per-stream waiting counts and the plain count must stay in step with the entries.
 */
#include "framework/event_batch.h"

#include <algorithm>

namespace quarn::framework {

bool EventBatch::add(std::string pair) {
  ++plain_;
  return push({std::move(pair), -1, false});
}

bool EventBatch::add_stream(std::string_view name, std::string pair, StreamEvent stream) {
  auto found =
      std::find_if(streams_.begin(), streams_.end(), [&](const Stream& s) { return s.name == name; });
  if (found == streams_.end())
    found = streams_.insert(streams_.end(), Stream{std::string(name), stream.keep, 0});
  // The latest call's limit applies to events already waiting too.
  found->keep = stream.keep;
  ++found->waiting;
  // Entries refer to streams by position, which holds because streams are never removed. Emptiness
  // is read before any trimming.
  const bool first = push({std::move(pair), static_cast<int>(found - streams_.begin()), stream.marked});
  // Trimmed in bulk, once twice what is kept waits: each event is moved at most once.
  if (found->waiting > 2 * std::max<std::size_t>(found->keep, 1)) trim();
  return first;
}

bool EventBatch::push(Entry entry) {
  const bool first = entries_.empty();
  entries_.push_back(std::move(entry));
  return first;
}

void EventBatch::trim() {
  // Newest first: each stream keeps its first `keep`, and of the rest only the newest marked one,
  // when none of those kept is marked.
  std::vector<std::size_t> seen(streams_.size(), 0);
  // Going newest first settles this before a stream's first excess event is reached. With keep 2
  // and events 1 to 5, of which 1 and 2 are marked, 5 and 4 stay, 2 stands in, and 3 and 1 go.
  std::vector<bool> kept_marked(streams_.size(), false);
  std::vector<bool> stand_in(streams_.size(), false);
  std::vector<bool> drop(entries_.size(), false);
  for (std::size_t i = entries_.size(); i-- > 0;) {
    const Entry& e = entries_[i];
    if (e.stream < 0) continue;
    const auto s = static_cast<std::size_t>(e.stream);
    if (seen[s]++ < streams_[s].keep) {
      kept_marked[s] = kept_marked[s] || e.marked;
    } else if (e.marked && !kept_marked[s] && !stand_in[s]) {
      stand_in[s] = true;
    } else {
      drop[i] = true;
    }
  }
  std::size_t at = 0;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (drop[i]) {
      --streams_[static_cast<std::size_t>(entries_[i].stream)].waiting;
      continue;
    }
    // Survivors slide forward in order; the test avoids moving an entry onto itself.
    if (at != i) entries_[at] = std::move(entries_[i]);
    ++at;
  }
  entries_.resize(at);
}

std::string EventBatch::take() {
  // With the largest possible limit nothing is split, and there is always a first piece, "[]" for
  // an empty batch.
  return take_pieces(static_cast<std::size_t>(-1)).front().json;
}

std::vector<EventBatch::Piece> EventBatch::take_pieces(std::size_t max_bytes) {
  trim();
  std::vector<Piece> pieces(1);
  for (const Entry& e : entries_) {
    Piece* piece = &pieces.back();
    // The 2 covers the comma and the closing bracket. An empty piece takes its event whatever the
    // size, so an oversized one travels alone.
    if (!piece->json.empty() && piece->json.size() + e.pair.size() + 2 > max_bytes)
      piece = &pieces.emplace_back();
    piece->json += piece->json.empty() ? '[' : ',';
    piece->json += e.pair;
    piece->plain = piece->plain || e.stream < 0;
  }
  for (Piece& piece : pieces) piece.json += piece.json.empty() ? "[]" : "]";
  entries_.clear();
  // Streams stay registered with their limits; only their counts restart.
  for (Stream& s : streams_) s.waiting = 0;
  plain_ = 0;
  return pieces;
}

}  // namespace quarn::framework
