#pragma once
// The events waiting to cross to the page together, oldest first, each already written as its
// JSON pair ["name",payload]. A stream's events (StreamEvent) beyond the newest the page keeps are
// left behind, so that a game that floods its log carries to the page no more lines than the page
// can hold, however long the batch waited.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "framework/app_handle.h"

namespace quarn::framework {

class EventBatch {
 public:
  // Adds an event; answers whether the batch was empty before (the caller then has it sent).
  bool add(std::string pair);
  bool add_stream(std::string_view name, std::string pair, StreamEvent stream);

  bool empty() const { return entries_.empty(); }
  // Whether every event waiting belongs to a stream.
  bool only_streams() const { return plain_ == 0; }
  // The JSON array of the waiting events, oldest first; the batch is empty after.
  std::string take();
  // The same cut into arrays of at most `max_bytes` (but for an event larger alone), each telling
  // whether it holds an event of no stream.
  struct Piece {
    std::string json;
    bool plain = false;
  };
  std::vector<Piece> take_pieces(std::size_t max_bytes);

 private:
  struct Entry {
    std::string pair;
    int stream = -1;  // index into streams_, or -1
    bool marked = false;
  };
  struct Stream {
    std::string name;
    std::size_t keep = 0;
    std::size_t waiting = 0;
  };
  bool push(Entry entry);
  // Leaves behind each stream's events beyond its newest `keep` (but the one marked that stands
  // for the rest).
  void trim();

  std::vector<Entry> entries_;
  std::vector<Stream> streams_;
  std::size_t plain_ = 0;  // events that belong to no stream
};

}  // namespace quarn::framework
