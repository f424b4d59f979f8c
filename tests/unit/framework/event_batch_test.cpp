/*
 * Checks how EventBatch gathers events and gives them back as JSON arrays of name and text. Events
 * from add are all kept, while add_stream lets older events of a stream go once its limit is
 * passed. The tests fill a batch, take it whole or in pieces, and compare the order that comes
 * out. Taking empties the batch, so one batch can serve a second round.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "framework/event_batch.h"

namespace event_batch_test {

using namespace quarn::framework;

// Gives an event in the form the batch takes: pair("a", "1") is ["a","1"]. dump escapes both
// strings, so crossing can parse them back out of the joined array.
std::string pair(const std::string& name, const std::string& text) {
  return nlohmann::json::array({name, text}).dump();
}

// What crosses: "name:text" for each event of the batch, oldest first.
std::vector<std::string> crossing(EventBatch& batch) {
  std::vector<std::string> out;
  for (const auto& e : nlohmann::json::parse(batch.take()))
    out.push_back(e[0].get<std::string>() + ":" + e[1].get<std::string>());
  return out;
}

// Both ends are included: lines(4501, 4700) holds 200 entries.
std::vector<std::string> lines(int from, int to) {
  std::vector<std::string> out;
  for (int n = from; n <= to; ++n) out.push_back("game-log:" + std::to_string(n));
  return out;
}

TEST(EventBatch, AFloodCarriesOnlyTheNewestLinesThePageKeepsAndEveryOtherEventInItsPlace) {
  EventBatch batch;
  // The event that enters an empty batch answers true and those after it answer false; the same
  // holds again once the batch was taken.
  EXPECT_TRUE(batch.add(pair("install-progress", "before")));
  for (int n = 1; n <= 5000; ++n) {
    EXPECT_FALSE(batch.add_stream("game-log", pair("game-log", std::to_string(n)), {500, false}));
    // Falls between two lines that are both kept (4501 to 5000 survive), so its place among them
    // can be checked.
    if (n == 4700) batch.add(pair("install-progress", "among"));
  }
  batch.add(pair("game-exit", "after"));
  std::vector<std::string> expected{"install-progress:before"};
  for (const auto& l : lines(4501, 4700)) expected.push_back(l);
  expected.push_back("install-progress:among");
  for (const auto& l : lines(4701, 5000)) expected.push_back(l);
  expected.push_back("game-exit:after");
  EXPECT_EQ(crossing(batch), expected);

  // the next batch starts afresh; a stream under its limit loses nothing
  EXPECT_TRUE(batch.empty());
  EXPECT_TRUE(batch.add_stream("game-log", pair("game-log", "1"), {500, false}));
  EXPECT_TRUE(batch.only_streams());
  for (int n = 2; n <= 500; ++n)
    batch.add_stream("game-log", pair("game-log", std::to_string(n)), {500, false});
  EXPECT_EQ(crossing(batch), lines(1, 500));
}

TEST(EventBatch, AnErrorLineLeftBehindStillCrossesWhenNoneOfTheKeptLinesIsOne) {
  struct Case {
    const char* what;
    std::vector<int> errors;    // lines marked as errors, of 1..20 with 5 kept
    std::vector<int> expected;  // lines that cross
  } cases[] = {
      {"no error", {}, {16, 17, 18, 19, 20}},
      {"errors left behind: the newest of them stands for them", {2, 9}, {9, 16, 17, 18, 19, 20}},
      {"an error among the kept: nothing more", {3, 18}, {16, 17, 18, 19, 20}},
  };
  for (const Case& c : cases) {
    EventBatch batch;
    for (int n = 1; n <= 20; ++n) {
      const bool marked = std::find(c.errors.begin(), c.errors.end(), n) != c.errors.end();
      batch.add_stream("game-log", pair("game-log", std::to_string(n)), {5, marked});
    }
    std::vector<std::string> expected;
    for (int n : c.expected) expected.push_back("game-log:" + std::to_string(n));
    EXPECT_EQ(crossing(batch), expected) << c.what;
  }
}

TEST(EventBatch, EachStreamKeepsItsOwnNewestEvents) {
  EventBatch batch;
  // The two streams are interleaved, and the result follows the order of adding, not the stream: a
  // keeps 9 and 10, b keeps 8 to 10, so b:8 comes first.
  for (int n = 1; n <= 10; ++n) {
    batch.add_stream("a", pair("a", std::to_string(n)), {2, false});
    batch.add_stream("b", pair("b", std::to_string(n)), {3, false});
  }
  EXPECT_EQ(crossing(batch), (std::vector<std::string>{"b:8", "a:9", "b:9", "a:10", "b:10"}));
}

TEST(EventBatch, CutIntoPiecesItKeepsTheOrderAndTellsWhichPiecesHoldAnEventOfNoStream) {
  EventBatch batch;
  // Makes each line a little over 1000 bytes of JSON: two fit in a piece of 2500 and three do not.
  // Ten lines make five pieces, and the short last event still fits in the fifth.
  const std::string big(1000, 'x');
  for (int n = 1; n <= 10; ++n)
    batch.add_stream("game-log", pair("game-log", std::to_string(n) + big), {500, false});
  batch.add(pair("game-exit", "after"));
  const auto pieces = batch.take_pieces(2500);
  std::vector<std::string> order;
  for (const auto& piece : pieces) {
    EXPECT_LE(piece.json.size(), 2500u);
    bool plain = false;
    for (const auto& e : nlohmann::json::parse(piece.json)) {
      order.push_back(e[0].get<std::string>() + ":" + e[1].get<std::string>().substr(0, 5));
      // Worked out from the piece's content, to compare with the flag the batch set itself.
      plain = plain || e[0] == "game-exit";
    }
    EXPECT_EQ(piece.plain, plain);
  }
  EXPECT_EQ(pieces.size(), 5u);
  std::vector<std::string> expected;
  for (int n = 1; n <= 10; ++n) expected.push_back("game-log:" + (std::to_string(n) + big).substr(0, 5));
  expected.push_back("game-exit:after");
  EXPECT_EQ(order, expected);
  EXPECT_TRUE(batch.empty());
}

}  // namespace event_batch_test
