/*
 * Follows the output of a game from raw pipe bytes to the events a page receives. LineSplitter
 * cuts the reads into lines, redact_log_line hides secrets and shortens, stdout_line_level picks a
 * level, and RecentLines keeps the newest lines. These pieces are tested one by one with tables,
 * and the last test runs them together on two threads over real pipes.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "launcher/game_output.h"
#include "support/event_recorder.h"

using namespace quarn;
using namespace quarn::launcher;
using Lines = std::vector<std::string>;

TEST(Redaction, SecretsAndMarkedValuesAreHiddenEverywhere) {
  const SessionSecrets token = {"eyJhbGciOi.secret"};
  // Seven characters are too short to be hidden by value, so ordinary text that happens to match
  // is left readable.
  const SessionSecrets short_secret = {"1234567"};
  struct Case {
    std::string in;
    // A reference member bound to {} inside this braced list keeps its temporary alive as long as
    // the array, so the cases without secrets do not dangle.
    const SessionSecrets& secrets;
    std::string out;
  } cases[] = {
      {"a eyJhbGciOi.secret b eyJhbGciOi.secreteyJhbGciOi.secret", token,
       "a [TOKEN REDACTADO] b [TOKEN REDACTADO][TOKEN REDACTADO]"},
      {"x 1234567 y", short_secret, "x 1234567 y"},
      {"Launching --AccessToken abc.def --version 1.20",
       {},
       "Launching --AccessToken [REDACTADO] --version 1.20"},
      {"AUTHORIZATION: Bearer abc123\tnext", {}, "AUTHORIZATION: Bearer [REDACTADO]\tnext"},
      {"GET /x?access_token=abc&y=1", {}, "GET /x?access_token=[REDACTADO]&y=1"},
      {"ends with access_token=", {}, "ends with access_token=[REDACTADO]"},
      {"'access_token=v1' \"access_token=v2\" ACCESS_TOKEN=v3\u00a0z",
       {},
       "'access_token=[REDACTADO]' \"access_token=[REDACTADO]\" ACCESS_TOKEN=[REDACTADO]\u00a0z"},
      {"--accesstoken a --accesstoken b", {}, "--accesstoken [REDACTADO] --accesstoken [REDACTADO]"},
      {"--accesstoken eyJhbGciOi.secret x", token, "--accesstoken [TOKEN REDACTADO] x"},
      {"access_token", {}, "access_token"},
  };
  // Two passes show in the results: known secrets become [TOKEN REDACTADO] wherever they stand,
  // and values after a marker become [REDACTADO]. A value already replaced by the first is not
  // replaced again. Markers match in any case, and a value ends at white space, including the
  // no-break space, at a quote or at &.
  for (const auto& c : cases) EXPECT_EQ(redact_log_line(c.in, c.secrets), c.out) << c.in;
}

TEST(Redaction, LongLinesAreCutAtACharacterBoundary) {
  // The limit is 8000 bytes, not characters, and nothing is added to show the cut.
  EXPECT_EQ(redact_log_line(std::string(9000, 'a'), {}), std::string(8000, 'a'));
  // "é" is two bytes: one starting at byte 7999 would be split, so the cut falls before it.
  std::string line = std::string(7999, 'a') + "é" + "tail";
  EXPECT_EQ(redact_log_line(line, {}), std::string(7999, 'a'));
  // Starting one byte earlier, the "é" fills bytes 7998 and 7999 and just fits.
  line = std::string(7998, 'a') + "é" + "tail";
  EXPECT_EQ(redact_log_line(line, {}), std::string(7998, 'a') + "é");
  // The euro sign takes three bytes, so a cut at 2 falls back to 0 and leaves nothing.
  EXPECT_EQ(cut_at_char_boundary("€uro", 2), "");
}

// The ERROR marks are tried before WARN: a line with both [main/WARN] and Exception is an ERROR.
// Lower-case words do not count, and a line without a mark is INFO.
TEST(Classification, FirstMatchWinsAndCaseCounts) {
  struct Case {
    const char* line;
    const char* level;
  } cases[] = {{"[main/WARN]: x", "WARN"},
               {"[main/ERROR]: x", "ERROR"},
               {"java.lang.Exception", "ERROR"},
               {"FATAL", "ERROR"},
               {"[main/WARN] NullPointerException", "ERROR"},
               {"[main/warn] exception fatal /error", "INFO"},
               {"", "INFO"}};
  for (const auto& c : cases) EXPECT_EQ(stdout_line_level(c.line), c.level) << c.line;
}

TEST(RecentLines, KeepsTheLast500) {
  RecentLines recent;
  // 600 lines into 500 places push out 1 to 100, so 101 is the oldest left.
  for (int i = 1; i <= 600; ++i) recent.remember(std::to_string(i));
  const Lines kept = recent.snapshot();
  ASSERT_EQ(kept.size(), 500u);
  EXPECT_EQ(kept.front(), "101");
  EXPECT_EQ(kept.back(), "600");
}

TEST(LineSplitter, LinesEndAtLineFeedsWhateverTheReadsCarry) {
  struct Case {
    std::vector<std::string> reads;
    Lines lines;
  } cases[] = {
      {{"a\r\nb\n", "\n"}, {"a", "b", ""}},
      {{"par", "tial\r", "\nlast"}, {"partial", "last"}},
      {{"mid\rdle\n", "end\r"}, {"mid\rdle", "end\r"}},
      {{"bad \xff\xfe byte\n", "ok\n"}, {"bad \uFFFD\uFFFD byte", "ok"}},
      {{"split \xc3", "\xa9 char\n"}, {"split é char"}},
      {{}, {}},
  };
  // A carriage return is dropped only right before a line feed, even when the two arrive in
  // different reads; elsewhere it stays. Bytes are decoded per line, not per read, so the "é"
  // split over two reads survives while 0xff and 0xfe become one replacement character each.
  // finish() hands over a last line without a line feed, and nothing when no bytes are left.
  for (const auto& c : cases) {
    LineSplitter splitter;
    Lines got;
    auto on_line = [&](const std::string& l) { got.push_back(l); };
    for (const auto& r : c.reads) splitter.feed(r, on_line);
    splitter.finish(on_line);
    EXPECT_EQ(got, c.lines);
  }
}

TEST(LineSplitter, AnEndlessLineHoldsOnlyTheCap) {
  LineSplitter splitter(16);
  Lines got;
  auto on_line = [&](const std::string& l) { got.push_back(l); };
  // A million bytes arrive without a line feed; the first 16 are kept and the rest dropped up to
  // the next line feed, after which "next" is read normally.
  for (int i = 0; i < 1000; ++i) splitter.feed(std::string(1000, 'x'), on_line);
  splitter.feed("\r\nnext\n", on_line);
  EXPECT_EQ(got, (Lines{std::string(16, 'x'), "next"}));
  // A line that fits exactly still loses its carriage return.
  got.clear();
  // Fifteen letters and the carriage return make exactly 16 bytes, so the return is still held and
  // can be removed.
  splitter.feed(std::string(15, 'y') + "\r\n", on_line);
  EXPECT_EQ(got, (Lines{std::string(15, 'y')}));
}

// The reader threads over real pipes: each line redacted, classified, remembered and emitted; a
// stream with bytes that are not UTF-8 goes on to its end.
TEST(OutputReaders, StreamBothOutputsToTheEnd) {
  test::EventRecorder recorder;
  auto recent = std::make_shared<RecentLines>();
  auto secrets = std::make_shared<const SessionSecrets>(SessionSecrets{"tok-secret-123"});
  int out[2], err[2];
  ASSERT_EQ(::pipe(out), 0);
  ASSERT_EQ(::pipe(err), 0);
  // Each thread gets its own copy of this struct, but the recorder is shared by address and must
  // outlive both joins.
  const OutputReader reader{&recorder, "id", recent, secrets};
  std::thread out_thread(stream_game_stdout, reader, platform::ReadPipe(out[0]));
  std::thread err_thread(stream_game_stderr, reader, platform::ReadPipe(err[0]));
  const std::string out_text = "[main/WARN]: token tok-secret-123\n";
  const std::string err_text = "bad \xff here\n\nafter\n";
  // The texts are far smaller than a pipe's buffer, so each write is expected to be taken whole.
  // The write ends must then be closed: a reader finishes at end of file, and without it the joins
  // would wait for good.
  ASSERT_EQ(::write(out[1], out_text.data(), out_text.size()), static_cast<ssize_t>(out_text.size()));
  ASSERT_EQ(::write(err[1], err_text.data(), err_text.size()), static_cast<ssize_t>(err_text.size()));
  ::close(out[1]);
  ::close(err[1]);
  out_thread.join();
  err_thread.join();

  std::vector<std::string> payloads;
  for (const auto& e : recorder.events_named("game-log")) payloads.push_back(e.payload_text);
  // Two threads emit in no fixed order, so the payloads are sorted before they are compared.
  std::sort(payloads.begin(), payloads.end());
  EXPECT_EQ(payloads,
            (std::vector<std::string>{
                R"({"instanceId":"id","level":"ERROR","line":""})",
                R"({"instanceId":"id","level":"ERROR","line":"after"})",
                R"({"instanceId":"id","level":"ERROR","line":"bad � here"})",
                R"({"instanceId":"id","level":"WARN","line":"[main/WARN]: token [TOKEN REDACTADO]"})"}));
  // Both streams share one buffer, and the empty stderr line counts too: one line from stdout and
  // three from stderr.
  EXPECT_EQ(recent->snapshot().size(), 4u);
}
