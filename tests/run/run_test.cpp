#include "run/run.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <thread>

#include "support/captured_run.hpp"
#include "support/test_backend.hpp"

namespace quotecheck {
namespace {

using backend::FeedAction;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::vector<std::string> after(const std::vector<std::string>& lines, std::string_view marker) {
  auto it = std::find(lines.begin(), lines.end(), marker);
  return it == lines.end() ? std::vector<std::string>{}
                           : std::vector<std::string>(it + 1, lines.end());
}

class Run : public testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    tickRoot = freshDirectory("quotecheck-run");
  }
  void TearDown() override { std::filesystem::remove_all(tickRoot); }
  void writeTickFile(std::string_view content) {
    std::ofstream(tickRoot / (testDay() + ".json")) << content;
  }
  std::filesystem::path tickRoot;
};

TEST_F(Run, FiveTicksGiveTheSuccessVerdictWithTheLatestPrices) {
  backend::StandInConfig config;
  for (int i = 1; i <= 5; ++i)
    config.feed.script.push_back(backend::text(goldTick(2650 + i, 2650.5 + i)));
  TestBackend backend(config);
  CapturedRun out = runCaptured(testConfig(backend.server.port, tickRoot));
  EXPECT_EQ(out.result.exitStatus, 0);
  std::vector<std::string> expectedStart = {
      "✅ WebSocket connected successfully",
      "",
      "[4/4] Monitoring XAUUSD quotes for 30 seconds...",
      "     Waiting for live FIX 4.4 market data from Zorv2...",
      "     Expected: Bid/Ask prices for Gold (XAUUSD)",
      "",
      "📊 First tick received: XAUUSD (LP: LMAX)",
  };
  std::vector<std::string> expected = expectedStart;
  for (const char* line : {
           "✅ [  1] XAUUSD: Bid= 2651.00 Ask= 2651.50 Spread= 0.50  | LP=LMAX       | 04:00:00",
           "✅ [  2] XAUUSD: Bid= 2652.00 Ask= 2652.50 Spread= 0.50 ↑ +1.00 | LP=LMAX       | "
           "04:00:00",
           "✅ [  3] XAUUSD: Bid= 2653.00 Ask= 2653.50 Spread= 0.50 ↑ +1.00 | LP=LMAX       | "
           "04:00:00",
           "✅ [  4] XAUUSD: Bid= 2654.00 Ask= 2654.50 Spread= 0.50 ↑ +1.00 | LP=LMAX       | "
           "04:00:00",
           "✅ [  5] XAUUSD: Bid= 2655.00 Ask= 2655.50 Spread= 0.50 ↑ +1.00 | LP=LMAX       | "
           "04:00:00",
       })
    expected.push_back(line);
  std::vector<std::string> expectedVerdict = {
      "",
      "╔═══════════════════════════════════════════════════════════╗",
      "║                     Test Complete                         ║",
      "╚═══════════════════════════════════════════════════════════╝",
      "✅ SUCCESS: Received 5 XAUUSD ticks from FIX 4.4",
      "   Latest price: Bid=2655.00 Ask=2655.50",
      "   Quote throttling is working (only significant price changes shown)",
  };
  expected.insert(expected.end(), expectedVerdict.begin(), expectedVerdict.end());
  // Nothing follows the verdict: the read error the run's own drop of the
  // feed causes is not reported.
  EXPECT_EQ(after(out.lines, "[3/4] Connecting to WebSocket feed..."), expected);
}

// The run's own drop of the feed makes the reader's pending read fail; that is
// no fault of the backend's and must not print a ❌ under a success verdict.
// Ticks keep coming while the window closes, so the reader is mid-read then.
TEST_F(Run, NoReadErrorFollowsASuccessVerdict) {
  backend::StandInConfig config;
  for (int i = 0; i < 200; ++i) {
    config.feed.script.push_back(backend::text(goldTick(2650 + i * 0.25, 2650.5 + i * 0.25)));
    config.feed.script.push_back(backend::pause(5ms));
  }
  for (int round = 0; round < 10; ++round) {
    TestBackend backend(config);
    RunConfig run = testConfig(backend.server.port, tickRoot);
    run.window = 400ms;
    CapturedRun out = runCaptured(run);
    auto verdict =
        after(out.lines, "║                     Test Complete                         ║");
    // The reader may still print a tick line or two while the verdict goes out.
    EXPECT_TRUE(std::any_of(verdict.begin(), verdict.end(), [](const std::string& line) {
      return line.rfind("✅ SUCCESS: Received ", 0) == 0;
    })) << out.text;
    for (const std::string& line : verdict)
      EXPECT_EQ(line.find("❌"), std::string::npos) << "round " << round << ": " << line;
  }
}

TEST_F(Run, TheRunDropsTheFeedWithoutACloseFrame) {
  TestBackend backend;
  CapturedRun out = runCaptured(testConfig(backend.server.port, tickRoot));
  ASSERT_TRUE(backend::waitForFeeds(
      backend.server, [](auto& feeds) { return feeds.size() == 1 && feeds[0].ended; }, 10s));
  auto feeds = backend::feedRecords(backend.server);
  EXPECT_FALSE(feeds[0].closeFrameReceived);
}

struct SilentCase {
  const char* name;
  std::string file;  // empty: no file
  std::vector<std::string> expectedCheck;
};

TEST_F(Run, ASilentFeedGivesTheEmptyVerdictAndChecksTheTickFile) {
  const SilentCase cases[] = {
      {"missing", "", {"   📁 No tick file for today (" + testDay() + ")"}},
      {"empty array", "[]", {"   📁 Found 0 ticks in today's file"}},
      {"object", R"({"symbol":"XAUUSD"})", {"   📁 Found 0 ticks in today's file"}},
      {"ticks",
       "[" + goldTick(2600, 2600.5, 1765771200) + "," + goldTick(2601.25, 2601.75, 1765775000) +
           "]",
       {"   📁 Found 2 ticks in today's file",
        "   Latest tick: Bid=2601.25 Ask=2601.75 LP=LMAX at 05:03:20"}},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(tickRoot);
    std::filesystem::create_directories(tickRoot);
    if (!c.file.empty()) writeTickFile(c.file);
    backend::StandInConfig config;
    config.feed.script = {backend::text(R"({"symbol":"EURUSD","lp":"X"})")};
    TestBackend backend(config);
    CapturedRun out = runCaptured(testConfig(backend.server.port, tickRoot));
    std::vector<std::string> expected = {
        "╔═══════════════════════════════════════════════════════════╗",
        "║                     Test Complete                         ║",
        "╚═══════════════════════════════════════════════════════════╝",
        "⚠️  No XAUUSD ticks received in 30 seconds",
        "",
        "   Possible reasons:",
        "   • FIX Zorv2 session not connected",
        "   • Market closed (outside trading hours)",
        "   • XAUUSD not in subscription list",
        "   • Quote throttling filtering out all changes",
        "",
        "   Checking tick files...",
    };
    expected.insert(expected.end(), c.expectedCheck.begin(), c.expectedCheck.end());
    auto tail = after(out.lines, "📊 First tick received: EURUSD (LP: X)");
    ASSERT_GE(tail.size(), expected.size() + 1) << c.name;
    EXPECT_EQ(tail[0], "") << c.name;
    EXPECT_EQ(std::vector<std::string>(tail.begin() + 1, tail.begin() + 1 + expected.size()),
              expected)
        << c.name;
  }
}

TEST_F(Run, ACloseDuringTheWindowEndsTheRunWithoutVerdict) {
  backend::StandInConfig config;
  config.feed.script = {backend::text(goldTick(2650, 2651)), backend::pause(100ms),
                        backend::closeFrame(1001, "going away")};
  TestBackend backend(config);
  RunConfig run = testConfig(backend.server.port, tickRoot);
  run.window = 10s;
  auto started = Clock::now();
  CapturedRun out = runCaptured(run);
  EXPECT_LT(Clock::now() - started, 5s);
  auto tail = after(out.lines, "📊 First tick received: XAUUSD (LP: LMAX)");
  ASSERT_EQ(tail.size(), 3u) << out.text;
  EXPECT_EQ(tail[1],
            "❌ WebSocket read error: the backend closed the feed with status 1001 (going away)");
  EXPECT_EQ(tail[2], "⚠️  WebSocket closed unexpectedly");
  EXPECT_EQ(out.text.find("Test Complete"), std::string::npos);
}

TEST_F(Run, ARefusedFeedFallsBackToTheTickFileWatch) {
  backend::StandInConfig config;
  config.feed.refuseStatus = 503;
  TestBackend backend(config);
  RunConfig run = testConfig(backend.server.port, tickRoot);
  run.tickFiles.passes = 4;
  run.tickFiles.passInterval = 50ms;
  writeTickFile("[" + goldTick(2600, 2600.5) + "]");
  CapturedRun out = runCaptured(run);
  EXPECT_EQ(out.result.exitStatus, 0);
  auto tail = after(out.lines, "[3/4] Connecting to WebSocket feed...");
  std::vector<std::string> expected = {
      "❌ WebSocket connection failed: ws://127.0.0.1:" + std::to_string(backend.server.port) +
          "/ws: handshake answered with HTTP 503 Service Unavailable",
      "",
      "📁 Falling back to tick file monitoring...",
      "",
      "📊 Monitoring tick files for XAUUSD updates...",
      "   File path: " + (tickRoot / (testDay() + ".json")).string(),
      "[ 1s] ✅ 1 ticks | Latest: Bid=2600.00 Ask=2600.50 LP=LMAX",
      "[ 2s] ✅ 1 ticks | Latest: Bid=2600.00 Ask=2600.50 LP=LMAX",
      "[ 3s] ✅ 1 ticks | Latest: Bid=2600.00 Ask=2600.50 LP=LMAX",
      "[ 4s] ✅ 1 ticks | Latest: Bid=2600.00 Ask=2600.50 LP=LMAX",
  };
  EXPECT_EQ(tail, expected);
  EXPECT_EQ(out.text.find("[4/4]"), std::string::npos);
}

}  // namespace
}  // namespace quotecheck
