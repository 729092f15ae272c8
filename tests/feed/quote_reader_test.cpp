#include "feed/quote_reader.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "app/console_report.hpp"
#include "base/format.hpp"
#include "support/log_capture.hpp"
#include "support/test_backend.hpp"

namespace quotecheck {
namespace {

using backend::FeedAction;

// The reader's tests name the provider before the time.
std::string tick(std::string_view symbol, double bid, double ask, std::string_view lp = "LMAX",
                 std::int64_t timestamp = 0) {
  return tickMessage(symbol, bid, ask, timestamp, lp);
}

struct ReaderRun {
  std::vector<std::string> lines;  // without the date-and-time prefix
  std::int64_t tickCount = 0;
  std::int64_t feedMessages = 0;
  double lastBid = 0, lastAsk = 0;
  std::optional<FeedEnd> end;  // as the tally keeps it
  std::vector<backend::FeedRecord> feeds;
};

// Plays `script` on a real feed and reads it until the reader ends; the
// script should end the feed (a close frame, a drop or a bad message).
ReaderRun readFeed(std::vector<FeedAction> script, QuoteReaderOptions options = {}) {
  backend::StandInConfig config;
  config.feed.script = std::move(script);
  TestBackend backend(config);
  FeedOpening opening =
      openFeed({"127.0.0.1", backend.server.port, "/ws"}, {std::chrono::seconds(5)});
  EXPECT_TRUE(opening.conn) << opening.error;
  ReaderRun run;
  if (!opening.conn) return run;
  LogCapture capture;
  QuoteTally tally;
  ConsoleReport report(backend.server.port, std::nullopt);
  readQuotes(*opening.conn, tally, report, options);
  run.lines = capture.texts();
  run.tickCount = tally.tickCount;
  run.feedMessages = tally.feedMessages;
  run.end = tally.end;
  run.lastBid = tally.lastTick.Bid;
  run.lastAsk = tally.lastTick.Ask;
  // Drop the connection as the run does, then let go of it as the run's end
  // does: a backend still writing into a full window learns of the drop only
  // when the socket is closed.
  closeFeedNow(*opening.conn);
  opening.conn.reset();
  EXPECT_TRUE(backend::waitForFeeds(
      backend.server, [](auto& feeds) { return feeds.size() == 1 && feeds[0].ended; },
      std::chrono::seconds(10)));
  run.feeds = backend::feedRecords(backend.server);
  return run;
}

class QuoteReader : public testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
  }
};

TEST_F(QuoteReader, TickLinesCarryTheMarkersAndWidths) {
  ReaderRun run = readFeed({
      backend::text(tick("XAUUSD", 2650.45, 2650.95, "LMAX", 1765771200)),
      backend::text(tick("XAUUSD", 2650.45, 2650.95, "LMAX", 1765771201)),
      backend::text(tick("XAUUSD", 2650.454, 2651, "Zörv", 1765771202)),
      backend::text(tick("XAUUSD", 2650.104, 2650.6, "VeryLongProviderName", 1765771203)),
      backend::text(tick("XAUUSD", 2650.10, 2650.6, "B", 1765771204)),
      backend::closeFrame(1000, "bye"),
  });
  std::vector<std::string> expected = {
      "📊 First tick received: XAUUSD (LP: LMAX)",
      "✅ [  1] XAUUSD: Bid= 2650.45 Ask= 2650.95 Spread= 0.50  | LP=LMAX       | 04:00:00",
      "✅ [  2] XAUUSD: Bid= 2650.45 Ask= 2650.95 Spread= 0.50 = | LP=LMAX       | 04:00:01",
      "✅ [  3] XAUUSD: Bid= 2650.45 Ask= 2651.00 Spread= 0.50 ↑ +0.00 | LP=Zörv       | 04:00:02",
      "✅ [  4] XAUUSD: Bid= 2650.10 Ask= 2650.60 Spread= 0.50 ↓ -0.35 | LP=VeryLongProviderName | "
      "04:00:03",
      "✅ [  5] XAUUSD: Bid= 2650.10 Ask= 2650.60 Spread= 0.50 ↓ -0.00 | LP=B          | 04:00:04",
      "❌ WebSocket read error: the backend closed the feed with status 1000 (bye)",
  };
  EXPECT_EQ(run.lines, expected);
  EXPECT_EQ(run.tickCount, 5);
  EXPECT_DOUBLE_EQ(run.lastBid, 2650.10);
  EXPECT_DOUBLE_EQ(run.lastAsk, 2650.6);
}

TEST_F(QuoteReader, OnlyExactXauusdCountsButTheFirstMessageIsAlwaysAnnounced) {
  std::vector<FeedAction> script;
  for (int i = 0; i < 10; ++i)
    script.push_back(backend::text(tick("EURUSD", 1.05 + i, 1.06, "LP1")));
  script.push_back(backend::text(tick("xauusd", 2600, 2601)));
  script.push_back(backend::text(tick("XAUUSD", 2650, 2651)));
  script.push_back(backend::closeFrame(1001));
  ReaderRun run = readFeed(script);
  ASSERT_EQ(run.lines.size(), 3u);
  EXPECT_EQ(run.lines[0], "📊 First tick received: EURUSD (LP: LP1)");
  EXPECT_EQ(run.lines[1].rfind("✅ [  1] XAUUSD: Bid= 2650.00", 0), 0u) << run.lines[1];
  EXPECT_EQ(run.lines[2], "❌ WebSocket read error: the backend closed the feed with status 1001");
  EXPECT_EQ(run.tickCount, 1);
}

TEST_F(QuoteReader, NullMessageIsAnnouncedNotCountedAndReadingGoesOn) {
  ReaderRun run = readFeed({backend::text("null"), backend::text(tick("xauusd", 1, 2)),
                            backend::text(tick("XAUUSD", 2650, 2651)), backend::drop()});
  ASSERT_EQ(run.lines.size(), 3u);
  EXPECT_EQ(run.lines[0], "📊 First tick received:  (LP: )");
  EXPECT_EQ(run.lines[1].rfind("✅ [  1] XAUUSD", 0), 0u);
  EXPECT_EQ(run.lines[2],
            "❌ WebSocket read error: the connection was closed without a close frame");
  EXPECT_EQ(run.tickCount, 1);
}

TEST_F(QuoteReader, AZeroFirstBidLeavesTheNextTickWithoutMarker) {
  ReaderRun run = readFeed({backend::text(tick("XAUUSD", 0, 1)),
                            backend::text(tick("XAUUSD", 2650, 2651)), backend::closeFrame(1000)});
  ASSERT_EQ(run.lines.size(), 4u);
  EXPECT_NE(run.lines[2].find("Spread= 0.50  | LP="), std::string::npos) << run.lines[2];
}

TEST_F(QuoteReader, ADecodingErrorEndsTheTaskOnAHealthyConnection) {
  ReaderRun run = readFeed({backend::text(tick("XAUUSD", 2650, 2651)),
                            backend::text(R"({"symbol":"XAUUSD","bid":"2650.1"})"),
                            backend::text(tick("XAUUSD", 2651, 2652))});
  ASSERT_EQ(run.lines.size(), 3u);
  EXPECT_EQ(run.lines[2].rfind("❌ WebSocket read error: ", 0), 0u);
  EXPECT_NE(run.lines[2].find("bid"), std::string::npos) << run.lines[2];
  EXPECT_EQ(run.tickCount, 1);
}

// Passing over a message that is not a tick is the reader's option: with it
// the feed reads on to its own end, without it the feed ends there. Either
// way the end is one value, the one the console shows.
TEST_F(QuoteReader, AnUndecodableMessageEndsTheFeedUnlessPassedOver) {
  const struct {
    bool passOver;
    std::int64_t ticks, messages;
    FeedEndCause cause;
    unsigned closeCode;
    std::string text;
  } cases[] = {
      {false, 1, 2, FeedEndCause::undecodable, 0,
       R"(tick field "bid": expected a number, got a string)"},
      {true, 2, 3, FeedEndCause::closeFrame, 4001,
       "the backend closed the feed with status 4001 (bye)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.passOver ? "passed over" : "not passed over");
    ReaderRun run =
        readFeed({backend::text(tick("XAUUSD", 2650, 2651)),
                  backend::text(R"({"symbol":"XAUUSD","bid":"2650.1"})"),
                  backend::text(tick("XAUUSD", 2651, 2652)), backend::closeFrame(4001, "bye")},
                 {.passOverUndecodable = c.passOver});
    EXPECT_EQ(run.tickCount, c.ticks);
    EXPECT_EQ(run.feedMessages, c.messages);
    ASSERT_TRUE(run.end);
    EXPECT_EQ(run.end->cause, c.cause);
    EXPECT_EQ(run.end->closeCode, c.closeCode);
    EXPECT_EQ(run.end->text, c.text);
    ASSERT_FALSE(run.lines.empty());
    EXPECT_EQ(run.lines.back(), "❌ WebSocket read error: " + c.text);
  }
}

TEST_F(QuoteReader, EmptyMessageIsAnError) {
  ReaderRun run = readFeed({backend::text("  ")});
  ASSERT_EQ(run.lines.size(), 1u);
  EXPECT_EQ(run.lines[0].rfind("❌ WebSocket read error: ", 0), 0u);
}

TEST_F(QuoteReader, FragmentedAndBinaryMessagesAreReadWholeAndPingsAnswered) {
  ReaderRun run = readFeed({
      backend::ping("p1"),
      backend::text(tick("XAUUSD", 2650, 2651), 7),
      backend::ping("p2"),
      backend::binary(tick("XAUUSD", 2651, 2652), 3),
      backend::text("[]"),
  });
  ASSERT_EQ(run.lines.size(), 4u);
  EXPECT_EQ(run.tickCount, 2);
  EXPECT_EQ(run.lines[3].rfind("❌ WebSocket read error: ", 0), 0u);
  ASSERT_EQ(run.feeds.size(), 1u);
  EXPECT_EQ(run.feeds[0].pongs, (std::vector<std::string>{"p1", "p2"}));
  EXPECT_FALSE(run.feeds[0].closeFrameReceived);
}

// An XAUUSD tick message whose provider name is `character`, padded so that
// splitting the message into two fragments cuts through that character.
std::string splitThrough(std::string_view character) {
  for (std::size_t pad = 0;; ++pad) {
    std::string message = R"({"type":")" + std::string(pad, 'q') + R"(","lp":")" +
                          std::string(character) +
                          R"(","symbol":"XAUUSD","bid":2660,"ask":2661,"spread":0.5})";
    std::size_t first = message.size() / 2 + message.size() % 2;  // the first fragment's size
    std::size_t at = message.find(character);
    if (at < first && first < at + character.size()) return message;
  }
}

// Binary messages are decoded as the backend's own decoders read them: each
// byte that is not UTF-8 and each unpaired surrogate escape as U+FFFD. Text
// messages must be UTF-8 (RFC 6455): the WebSocket layer refuses them.
TEST_F(QuoteReader, BinaryMessagesForgiveWhatTextMessagesMayNotHold) {
  const std::string cutByFragments = splitThrough("\xF0\x9F\x98\x80");
  ReaderRun run = readFeed({
      backend::binary(tick("XAUUSD", 2650, 2651, "Z\xF6rv")),
      backend::binary(tick("XAUUSD", 2651, 2652, "\\ud83d")),
      backend::binary(tick("XAUUSD", 2652, 2653, "\\ud83d\\ude00")),
      backend::binary(cutByFragments, 2),
      backend::text(cutByFragments, 2),
      backend::text(tick("XAUUSD", 2653, 2654, "Z\xF6rv")),
  });
  ASSERT_EQ(run.lines.size(), 7u);
  EXPECT_EQ(run.lines[0], "📊 First tick received: XAUUSD (LP: Z\uFFFDrv)");
  EXPECT_NE(run.lines[1].find("| LP=Z\uFFFDrv       |"), std::string::npos) << run.lines[1];
  EXPECT_NE(run.lines[2].find("| LP=\uFFFD          |"), std::string::npos) << run.lines[2];
  EXPECT_NE(run.lines[3].find("| LP=\U0001F600          |"), std::string::npos) << run.lines[3];
  EXPECT_NE(run.lines[4].find("| LP=\U0001F600          |"), std::string::npos) << run.lines[4];
  EXPECT_EQ(run.lines[5].substr(run.lines[5].find("| LP=")),
            run.lines[4].substr(run.lines[4].find("| LP=")));
  EXPECT_EQ(run.lines[6].rfind("❌ WebSocket read error: ", 0), 0u) << run.lines[6];
  EXPECT_EQ(run.tickCount, 5);
}

TEST_F(QuoteReader, ACloseFrameIsAnsweredWithItsCodeAndEndsTheTask) {
  ReaderRun run =
      readFeed({backend::text(tick("XAUUSD", 2650, 2651)), backend::closeFrame(4000, "done")});
  ASSERT_EQ(run.lines.size(), 3u);
  ASSERT_EQ(run.feeds.size(), 1u);
  // The answer carries the same code and no reason.
  EXPECT_TRUE(run.feeds[0].closeFrameReceived);
  EXPECT_EQ(run.feeds[0].closeCodeReceived, 4000);
  EXPECT_EQ(run.feeds[0].closeReasonReceived, "");
  EXPECT_EQ(run.lines[2],
            "❌ WebSocket read error: the backend closed the feed with status 4000 (done)");

  // A close frame without a code is reported as such, not as "status 0".
  ReaderRun bare = readFeed({backend::raw(backend::serverFrame(0x8, ""))});
  ASSERT_EQ(bare.lines.size(), 1u);
  EXPECT_EQ(bare.lines[0],
            "❌ WebSocket read error: the backend closed the feed without a status code");
}

// Thousands of ticks arrive together and are taken from the socket in large
// reads; one message is larger than such a read. Every tick is counted once,
// in order, and the large one is read whole.
TEST_F(QuoteReader, ABurstOfTicksIsReadWholeAndInOrder) {
  constexpr int kTicks = 3000;
  constexpr int kLarge = 1500;
  const std::string largeName(100000, 'L');
  std::vector<FeedAction> script;
  for (int i = 0; i < kTicks; ++i)
    script.push_back(
        backend::text(tick("XAUUSD", 1000 + i, 1001 + i, i == kLarge ? largeName : "B")));
  script.push_back(backend::closeFrame(1000, "end"));
  ReaderRun run = readFeed(std::move(script));
  ASSERT_EQ(run.lines.size(), kTicks + 2u);  // the announcement and the end as well
  EXPECT_EQ(run.tickCount, kTicks);
  EXPECT_EQ(run.lastBid, 1000 + kTicks - 1);
  for (int i = 0; i < kTicks; ++i) {
    const std::string& line = run.lines[1 + i];
    ASSERT_NE(line.find(formatText("Bid=%8.2f", 1000.0 + i)), std::string::npos) << line;
  }
  EXPECT_NE(run.lines[1 + kLarge].find("LP=" + largeName + " | "), std::string::npos);
}

// Lines are gathered per socket read, never held while the reader waits: the
// backend sends one tick and then nothing, and its line is out meanwhile.
TEST_F(QuoteReader, ATickLineIsOutWhileTheReaderWaitsForTheNext) {
  backend::StandInConfig config;
  config.feed.script = {backend::text(tick("XAUUSD", 2650, 2651)),
                        backend::pause(std::chrono::hours(1)),
                        backend::text(tick("XAUUSD", 2652, 2653))};
  TestBackend backend(config);
  FeedOpening opening =
      openFeed({"127.0.0.1", backend.server.port, "/ws"}, {std::chrono::seconds(5)});
  ASSERT_TRUE(opening.conn) << opening.error;
  LogCapture capture;
  QuoteTally tally;
  ConsoleReport report(backend.server.port, std::nullopt);
  std::thread reader([&] { readQuotes(*opening.conn, tally, report); });
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  bool out = false;
  while (!(out = capture.text().find("[  1] XAUUSD: Bid= 2650.00") != std::string::npos) &&
         std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  closeFeedNow(*opening.conn);
  reader.join();
  EXPECT_TRUE(out) << capture.text();
  EXPECT_EQ(capture.text().find("[  2]"), std::string::npos);
}

// A batch's count and lines go together, and not at all once the verdict
// has sealed the tally: the lines out are exactly the ticks counted.
TEST_F(QuoteReader, ABatchIsHandedOverWholeUntilTheTallyIsSealed) {
  LogCapture capture;
  QuoteTally tally;
  FeedTally mine;
  ConsoleReport report(7999, std::nullopt);
  const MarketTick gold{"quote", "XAUUSD", 2650, 2651, 1, 1765771200, "LMAX"};
  const auto now = std::chrono::steady_clock::now();
  countGoldTick(mine, gold, now, report);
  countGoldTick(mine, gold, now, report);
  EXPECT_EQ(capture.texts().size(), 0u);  // gathered, not out
  handOverBatch(tally, mine, report);
  EXPECT_EQ(tally.tickCount, 2);
  EXPECT_EQ(capture.texts().size(), 2u);

  countGoldTick(mine, gold, now, report);
  tally.sealed = true;
  handOverBatch(tally, mine, report);
  EXPECT_EQ(tally.tickCount, 2);
  EXPECT_EQ(capture.texts().size(), 2u);
  report.feedEnded(FeedEnd{});  // closed by us: the third line is dropped
  logLine("after");
  EXPECT_EQ(capture.texts(),
            (std::vector<std::string>{capture.texts()[0], capture.texts()[1], "after"}));
}

TEST_F(QuoteReader, AnOversizedMessageEndsTheTaskWithAClearError) {
  ReaderRun run = readFeed({backend::text(std::string(kMaxFeedMessage + 1, ' '))});
  ASSERT_EQ(run.lines.size(), 1u);
  EXPECT_EQ(run.lines[0], "❌ WebSocket read error: a feed message is larger than 4194304 bytes");
}

}  // namespace
}  // namespace quotecheck
