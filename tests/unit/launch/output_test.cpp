#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "launch/game_output.h"
#include "support/event_recorder.h"

namespace output_test {

using namespace quarn;
using namespace quarn::launch;
using Lines = std::vector<std::string>;

TEST(Redaction, SecretsAndMarkedValuesAreHiddenEverywhere) {
  const SessionSecrets token = {"eyJhbGciOi.secret"};
  const SessionSecrets short_secret = {"1234567"};
  const SessionSecrets self_overlapping = {"ADO]ADO]"};
  struct Case {
    std::string in;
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
      // A value that runs on into the token is hidden whole, under one mask.
      {"--accessToken xeyJhbGciOi.secret --version 1", token, "--accessToken [REDACTADO] --version 1"},
      {"access_token=ab.eyJhbGciOi.secret.cd&y=1", token, "access_token=[REDACTADO]&y=1"},
      {"--accesstoken xeyJhbGciOi.secreteyJhbGciOi.secret", token, "--accesstoken [REDACTADO]"},
      {"access_token", {}, "access_token"},
      // Copies that overlap go under one mask; none survives beside the mask, whose own end
      // "ADO]" would otherwise join what follows into a whole copy.
      {"ADO]ADO]ADO]", self_overlapping, "[TOKEN REDACTADO]"},
      {"ADO]ADO]ADO]ADO] x ADO]ADO]", self_overlapping, "[TOKEN REDACTADO] x [TOKEN REDACTADO]"},
      {"ADO]ADO]ADO", self_overlapping, "[TOKEN REDACTADO]ADO"},
      // A line that ends as it was written keeps an unfinished copy: it is only text.
      {"ends with eyJhbGciOi", token, "ends with eyJhbGciOi"},
  };
  for (const auto& c : cases) EXPECT_EQ(redact_log_line(c.in, c.secrets), c.out) << c.in;
}

TEST(Redaction, ALineCutShortHidesTheStartOfASecretAtItsEnd) {
  const std::string secret = "eyJhbGciOi.secret";
  const SessionSecrets token = {secret};
  // Whatever piece of a copy the cut left, none of it remains.
  for (std::size_t piece = 1; piece < secret.size(); ++piece) {
    const std::string line = "x " + secret + secret.substr(0, piece);
    EXPECT_EQ(redact_log_line(line, token, true), "x [TOKEN REDACTADO][TOKEN REDACTADO]") << line;
  }
  struct Case {
    std::string in;
    const SessionSecrets& secrets;
    std::string out;
  } cases[] = {
      {"ADO]ADO]ADO", {"ADO]ADO]"}, "[TOKEN REDACTADO]"},
      {"no secret at the end eyJ!", token, "no secret at the end eyJ!"},
      {"--accesstoken eyJhbGc", token, "--accesstoken [TOKEN REDACTADO]"},
      {"access_token=abc", {}, "access_token=[REDACTADO]"},
  };
  for (const auto& c : cases) EXPECT_EQ(redact_log_line(c.in, c.secrets, true), c.out) << c.in;
}

TEST(Redaction, LongLinesAreCutAtACharacterBoundary) {
  EXPECT_EQ(redact_log_line(std::string(9000, 'a'), {}), std::string(8000, 'a'));
  // "é" is two bytes: one starting at byte 7999 would be split, so the cut falls before it.
  std::string line = std::string(7999, 'a') + "é" + "tail";
  EXPECT_EQ(redact_log_line(line, {}), std::string(7999, 'a'));
  line = std::string(7998, 'a') + "é" + "tail";
  EXPECT_EQ(redact_log_line(line, {}), std::string(7998, 'a') + "é");
  EXPECT_EQ(cut_at_char_boundary("€uro", 2), "");
}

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
  for (const auto& c : cases) {
    LineSplitter splitter;
    Lines got;
    auto on_line = [&](const std::string& l, bool cut_short) {
      EXPECT_FALSE(cut_short);
      got.push_back(l);
    };
    for (const auto& r : c.reads) splitter.feed(r, on_line);
    splitter.finish(on_line);
    EXPECT_EQ(got, c.lines);
  }
}

TEST(LineSplitter, AnEndlessLineHoldsOnlyTheCap) {
  LineSplitter splitter(16);
  Lines got;
  std::vector<bool> cut;
  auto on_line = [&](const std::string& l, bool cut_short) {
    got.push_back(l);
    cut.push_back(cut_short);
  };
  for (int i = 0; i < 1000; ++i) splitter.feed(std::string(1000, 'x'), on_line);
  splitter.feed("\r\nnext\n", on_line);
  EXPECT_EQ(got, (Lines{std::string(16, 'x'), "next"}));
  EXPECT_EQ(cut, (std::vector<bool>{true, false}));
  // A line that fits exactly still loses its carriage return.
  got.clear();
  cut.clear();
  splitter.feed(std::string(15, 'y') + "\r\n", on_line);
  EXPECT_EQ(got, (Lines{std::string(15, 'y')}));
  // A character the cap would split goes whole, also when its first byte came in an earlier
  // read; a cut last line of the stream is told as cut.
  got.clear();
  cut.clear();
  splitter.feed(std::string(14, 'z') + "\xe2\x82", on_line);
  splitter.feed("\xac more\n" + std::string(15, 'w') + "\xc3\xa9", on_line);
  splitter.finish(on_line);
  EXPECT_EQ(got, (Lines{std::string(14, 'z'), std::string(15, 'w')}));
  EXPECT_EQ(cut, (std::vector<bool>{true, true}));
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
  const OutputReader reader{&recorder, "id", recent, secrets};
  std::thread out_thread(stream_game_stdout, reader, platform::ReadPipe(out[0]));
  std::thread err_thread(stream_game_stderr, reader, platform::ReadPipe(err[0]));
  const std::string out_text = "[main/WARN]: token tok-secret-123\n";
  const std::string err_text = "bad \xff here\n\nafter\n";
  ASSERT_EQ(::write(out[1], out_text.data(), out_text.size()), static_cast<ssize_t>(out_text.size()));
  ASSERT_EQ(::write(err[1], err_text.data(), err_text.size()), static_cast<ssize_t>(err_text.size()));
  ::close(out[1]);
  ::close(err[1]);
  out_thread.join();
  err_thread.join();

  std::vector<std::string> payloads;
  for (const auto& e : recorder.events_named("game-log")) payloads.push_back(e.payload_text);
  std::sort(payloads.begin(), payloads.end());
  EXPECT_EQ(payloads,
            (std::vector<std::string>{
                R"({"instanceId":"id","level":"ERROR","line":""})",
                R"({"instanceId":"id","level":"ERROR","line":"after"})",
                R"({"instanceId":"id","level":"ERROR","line":"bad � here"})",
                R"({"instanceId":"id","level":"WARN","line":"[main/WARN]: token [TOKEN REDACTADO]"})"}));
  EXPECT_EQ(recent->snapshot().size(), 4u);
}

// Lines far longer than what is read of them, made of copies of the token: every copy is hidden,
// the one the read cut in two as well, before the cut to what is shown.
TEST(OutputReaders, NoPieceOfTheTokenReachesTheLogFromAnOverlongLine) {
  struct Case {
    std::size_t token_bytes;
    std::size_t copies;
  } cases[] = {
      {300, 400},  // 218 whole copies fit in what is read; the 219th is cut, within what is shown
      {1000, 70},
      {100, 700},  // the masks alone fill what is shown
  };
  for (const auto& c : cases) {
    std::string token;
    for (std::size_t i = 0; token.size() < c.token_bytes; ++i) token += std::to_string(i * 7919 % 1000) + "-";
    token.resize(c.token_bytes);
    test::EventRecorder recorder;
    const OutputReader reader{&recorder, "id", std::make_shared<RecentLines>(),
                              std::make_shared<const SessionSecrets>(SessionSecrets{token})};
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    std::thread out_thread(stream_game_stdout, reader, platform::ReadPipe(out[0]));
    std::string text;
    for (std::size_t i = 0; i < c.copies; ++i) text += token;
    text += "\n";
    for (std::size_t done = 0; done < text.size();) {
      const ssize_t n = ::write(out[1], text.data() + done, text.size() - done);
      ASSERT_GT(n, 0);
      done += static_cast<std::size_t>(n);
    }
    ::close(out[1]);
    out_thread.join();

    std::string masks;
    const std::size_t read_copies = (kMaxReadLineBytes + c.token_bytes - 1) / c.token_bytes;
    for (std::size_t i = 0; i < read_copies; ++i) masks += "[TOKEN REDACTADO]";
    const auto logs = recorder.events_named("game-log");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].payload.at("line"), masks.substr(0, kMaxEmittedLineBytes)) << c.token_bytes;
  }
}

// Outputs that something else keeps open after the game has ended: what was written is drained
// within the grace, then the readers stop though their streams never end.
TEST(OutputReaders, FinishDrainsThenStopsReadersWhoseStreamsStayOpen) {
  test::EventRecorder recorder;
  int out[2], err[2];
  ASSERT_EQ(::pipe(out), 0);
  ASSERT_EQ(::pipe(err), 0);
  const OutputReader reader{&recorder, "id", std::make_shared<RecentLines>(),
                            std::make_shared<const SessionSecrets>()};
  GameOutputReaders readers(reader, platform::ReadPipe(out[0]), platform::ReadPipe(err[0]));
  ASSERT_EQ(::write(out[1], "out line\n", 9), 9);
  ASSERT_EQ(::write(err[1], "err line\npartial", 16), 16);
  readers.finish(std::chrono::seconds(1));
  std::vector<std::string> lines;
  for (const auto& e : recorder.events_named("game-log")) lines.push_back(e.payload.at("line"));
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (Lines{"err line", "out line", "partial"}));
  ::close(out[1]);
  ::close(err[1]);
}

}  // namespace output_test
