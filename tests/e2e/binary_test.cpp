// The real program, on the real port and with the real 30-second window.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

#include "base/format.hpp"
#include "support/child_process.hpp"
#include "support/log_capture.hpp"
#include "support/test_backend.hpp"

namespace quotecheck {
namespace {

using namespace std::chrono_literals;

const std::string kBannerTop = "╔═══════════════════════════════════════════════════════════╗";
const std::string kBannerBottom = "╚═══════════════════════════════════════════════════════════╝";

// Entries become "T <text>"; lines that continue an entry stay as they are.
std::vector<std::string> transcript(const std::vector<std::string>& lines) {
  std::vector<std::string> result;
  for (auto& line : lines)
    result.push_back(LogCapture::hasPrefix(line) ? "T " + line.substr(20) : line);
  return result;
}

const std::vector<std::string> kStagesUpToFeed = {
    "T " + kBannerTop,
    "T ║         XAUUSD FIX 4.4 Zorv2 Subscription Test            ║",
    "T " + kBannerBottom,
    "T ",
    "[1/4] Checking backend server...",
    "T ✅ Server is running on port 7999",
    "T ",
    "[2/4] Authenticating...",
    "T ✅ Auth token acquired",
    "T ",
    "[3/4] Connecting to WebSocket feed...",
};

// The program runs two levels below a backend root, as operators run it.
class RealBinary : public testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    root = freshDirectory("quotecheck-e2e");
    workDir = root / "clients" / "checker";
    ticks = root / "data" / "ticks" / "XAUUSD";
    std::filesystem::create_directories(workDir);
    std::filesystem::create_directories(ticks);
  }
  void TearDown() override { std::filesystem::remove_all(root); }

  backend::StandInConfig onRealPort() {
    backend::StandInConfig config;
    config.port = 7999;
    return config;
  }

  std::filesystem::path root, workDir, ticks;
};

TEST_F(RealBinary, LiveTicksGiveTheSuccessVerdictAfterThirtySeconds) {
  backend::StandInConfig config = onRealPort();
  config.feed.acceptToken = backend::onlyToken("test-token");
  config.feed.script = {
      backend::text(goldTick(2650.45, 2650.95, 1765771200)),
      backend::text(R"({"type":"quote","symbol":"EURUSD","bid":1.05,"ask":1.06,"lp":"LMAX"})"),
      backend::text(goldTick(2650.95, 2651.45, 1765771201)),
      backend::text(goldTick(2650.60, 2651.10, 1765771202)),
  };
  TestBackend backend(config);
  auto started = std::chrono::steady_clock::now();
  ChildResult run = runChild(QUOTECHECK_BINARY, workDir);
  EXPECT_GE(std::chrono::steady_clock::now() - started, 29s);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.outText, "");

  std::vector<std::string> expected = kStagesUpToFeed;
  std::vector<std::string> rest = {
      "T ✅ WebSocket connected successfully",
      "T ",
      "[4/4] Monitoring XAUUSD quotes for 30 seconds...",
      "T      Waiting for live FIX 4.4 market data from Zorv2...",
      "T      Expected: Bid/Ask prices for Gold (XAUUSD)",
      "T ",
      "T 📊 First tick received: XAUUSD (LP: LMAX)",
      "T ✅ [  1] XAUUSD: Bid= 2650.45 Ask= 2650.95 Spread= 0.50  | LP=LMAX       | 04:00:00",
      "T ✅ [  2] XAUUSD: Bid= 2650.95 Ask= 2651.45 Spread= 0.50 ↑ +0.50 | LP=LMAX       | 04:00:01",
      "T ✅ [  3] XAUUSD: Bid= 2650.60 Ask= 2651.10 Spread= 0.50 ↓ -0.35 | LP=LMAX       | 04:00:02",
      "T ",
      "T " + kBannerTop,
      "T ║                     Test Complete                         ║",
      "T " + kBannerBottom,
      "T ✅ SUCCESS: Received 3 XAUUSD ticks from FIX 4.4",
      "T    Latest price: Bid=2650.60 Ask=2651.10",
      "T    Quote throttling is working (only significant price changes shown)",
  };
  expected.insert(expected.end(), rest.begin(), rest.end());
  std::vector<std::string> actual = transcript(run.errLines);
  // The reader may or may not report the read error the closing causes
  // before the process ends.
  if (actual.size() == expected.size() + 1) {
    EXPECT_EQ(actual.back().rfind("T ❌ WebSocket read error: ", 0), 0u) << actual.back();
    actual.pop_back();
  }
  EXPECT_EQ(actual, expected);

  ASSERT_TRUE(backend::waitForFeeds(
      backend.server, [](auto& feeds) { return feeds.size() == 1 && feeds[0].ended; }, 10s));
  EXPECT_FALSE(backend::feedRecords(backend.server)[0].closeFrameReceived);
}

TEST_F(RealBinary, ARefusedFeedWatchesTheTickFileForThirtySeconds) {
  backend::StandInConfig config = onRealPort();
  config.feed.refuseStatus = 503;
  TestBackend backend(config);
  // The file the watch names, with the date the program took once: the
  // backend writes it once the watch has waited five times.
  const std::string announced = "   File path: ../../data/ticks/XAUUSD/";
  std::string file;
  ChildResult run = runChild(QUOTECHECK_BINARY, workDir, [&](const std::string& line) {
    if (const auto at = line.find(announced); at != std::string::npos)
      file = line.substr(at + announced.size());
    if (line.find("[ 5s] ⏳") == std::string::npos) return;
    std::ofstream(ticks / "partial") << "[" << goldTick(2600, 2600.5, 1765771200) << "]";
    std::filesystem::rename(ticks / "partial", ticks / file);
  });
  ASSERT_TRUE(file.ends_with(".json")) << file;
  EXPECT_EQ(run.exitStatus, 0);

  std::vector<std::string> expected = kStagesUpToFeed;
  std::vector<std::string> rest = {
      "T ❌ WebSocket connection failed: ws://localhost:7999/ws: handshake answered with HTTP 503 "
      "Service Unavailable",
      "T ",
      "📁 Falling back to tick file monitoring...",
      "T ",
      "📊 Monitoring tick files for XAUUSD updates...",
      "T    File path: ../../data/ticks/XAUUSD/" + file,
  };
  expected.insert(expected.end(), rest.begin(), rest.end());
  for (int pass = 1; pass <= 30; ++pass) {
    expected.push_back(pass <= 5 ? formatText("T [%2ds] ⏳ Waiting for today's file...", pass)
                                 : formatText("T [%2ds] ✅ 1 ticks | Latest: Bid=2600.00 "
                                              "Ask=2600.50 LP=LMAX",
                                              pass));
  }
  EXPECT_EQ(transcript(run.errLines), expected);
}

TEST_F(RealBinary, TheBundledBackendsLiveFeedGivesTheSuccessVerdict) {
  const std::string dayBefore = localDate(std::time(nullptr));
  BackgroundChild backend =
      startChild({QUOTECHECK_BACKEND_BINARY, "--port", "7999", "--root", root.string()});
  ASSERT_NE(readLine(backend).find("listening on 127.0.0.1:7999"), std::string::npos);
  ChildResult run = runChild(QUOTECHECK_BINARY, workDir);
  EXPECT_EQ(stopChild(backend), 0);
  const std::string dayAfter = localDate(std::time(nullptr));
  EXPECT_EQ(run.exitStatus, 0);
  std::vector<std::string> lines = transcript(run.errLines);
  auto success = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.rfind("T ✅ SUCCESS: Received ", 0) == 0;
  });
  ASSERT_NE(success, lines.end()) << testing::PrintToString(lines);
  std::int64_t tickLines = std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.rfind("T ✅ [", 0) == 0;
  });
  EXPECT_EQ(*success, formatText("T ✅ SUCCESS: Received %d XAUUSD ticks from FIX 4.4", tickLines));
  // What the feed showed, the backend also stored in the day's tick file (of
  // either day, should midnight have fallen during the run).
  EXPECT_TRUE(std::filesystem::exists(ticks / (dayBefore + ".json")) ||
              std::filesystem::exists(ticks / (dayAfter + ".json")));
}

TEST_F(RealBinary, NoBackendEndsWithStatusOneRightAfterTheFatalLine) {
  ChildResult run = runChild(QUOTECHECK_BINARY, workDir);
  EXPECT_EQ(run.exitStatus, 1);
  std::vector<std::string> expected(kStagesUpToFeed.begin(), kStagesUpToFeed.begin() + 5);
  expected.push_back(
      "T ❌ Server not running: GET http://localhost:7999/health: Connection refused");
  EXPECT_EQ(transcript(run.errLines), expected);
}

}  // namespace
}  // namespace quotecheck
