// The record a run returns beside its console report.
#include <gtest/gtest.h>

#include <fstream>

#include "run/run.hpp"
#include "support/captured_run.hpp"
#include "support/test_backend.hpp"

namespace quotecheck {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class RunRecordTest : public testing::Test {
 protected:
  // Each test gets its own directory from freshDirectory as the tick root, and TearDown removes it
  // with everything in it, so a day's tick file written by one test is gone before the next test
  // runs.
  void SetUp() override { tickRoot = freshDirectory("quotecheck-record"); }
  void TearDown() override { std::filesystem::remove_all(tickRoot); }
  std::filesystem::path tickRoot;
};

// The script sends one EURUSD message, then three XAUUSD ticks with a 150 ms pause after the
// first. The record counts four feed messages but only three ticks, so the EURUSD message reaches
// the reader without counting as a tick.
TEST_F(RunRecordTest, TicksFlowingFillEveryStageAndTheTickFigures) {
  backend::StandInConfig config;
  config.feed.script = {backend::text(tickMessage("EURUSD", 1.1, 1.2)),
                        backend::text(goldTick(2650, 2650.5)), backend::pause(150ms),
                        backend::text(goldTick(2651, 2651.5)),
                        backend::text(tickMessage("XAUUSD", 2652.25, 2652.75, 1765771234, "LP2"))};
  TestBackend backend(config);
  RunConfig run = testConfig(backend.server.port, tickRoot);
  const auto before = std::chrono::system_clock::now();
  CapturedRun out = runCaptured(run);
  const RunRecord& r = out.result.record;

  // The health, login and connect stages are held to the same rules: attempted, ok, no error text,
  // and a measured duration between zero and 5 s.
  for (const StageRecord* stage : {&r.health, &r.login, &r.connect}) {
    EXPECT_TRUE(stage->attempted);
    EXPECT_TRUE(stage->ok);
    EXPECT_EQ(stage->error, "");
    EXPECT_GT(stage->duration.count(), 0.0);
    EXPECT_LT(stage->duration.count(), 5.0);
  }
  EXPECT_TRUE(r.login.ok);
  EXPECT_EQ(r.windowEnd, WindowEnd::timer);
  // The window ended on its timer, so it lasted at least the configured window.
  EXPECT_GE(r.windowLength, run.window);
  EXPECT_GE(r.windowEndedAt, before);
  EXPECT_EQ(r.tickCount, 3);
  EXPECT_EQ(r.feedMessages, 4);
  // The latest tick is the last message of the script, carrying its own LP and stamp rather than
  // goldTick's.
  ASSERT_TRUE(r.latestTick);
  EXPECT_EQ(r.latestTick->Bid, 2652.25);
  EXPECT_EQ(r.latestTick->LP, "LP2");
  EXPECT_EQ(r.latestTick->Timestamp, 1765771234);
  // Read within the window (the count above says so); how soon depends on
  // the scheduling.
  ASSERT_TRUE(r.firstTickDelay);
  EXPECT_GE(r.firstTickDelay->count(), 0.0);
  // The gaps are measured where the ticks are read, so the backend's 150 ms
  // pause shrinks there whenever the reader is late for the first tick (it
  // came out at 135 ms under ThreadSanitizer on a busy machine): only that a
  // gap was measured holds whatever the scheduling.
  ASSERT_TRUE(r.longestTickGap);
  EXPECT_GT(r.longestTickGap->count(), 0.0);
  EXPECT_FALSE(r.tickFile);  // ticks came: no look at the file
  // The record never carries the token, and the report is the usual one.
  EXPECT_NE(out.text.find("✅ SUCCESS: Received 3 XAUUSD ticks from FIX 4.4"), std::string::npos);
}

TEST_F(RunRecordTest, ALoginWithoutTokenIsRecordedWithItsStatus) {
  backend::StandInConfig config;
  // Only the login path answers 401; every other request gets 200 and "ok".
  config.http = [](const backend::RecordedRequest& request) {
    if (request.target == "/api/v1/login") return answer(401, R"({"error":"bad password"})");
    return answer(200, "ok");
  };
  TestBackend backend(config);
  CapturedRun out = runCaptured(testConfig(backend.server.port, tickRoot));
  const RunRecord& r = out.result.record;
  EXPECT_TRUE(r.login.attempted);
  EXPECT_FALSE(r.login.ok);
  EXPECT_FALSE(r.login.ok);
  EXPECT_EQ(r.login.error, "answered HTTP 401 without a token");
  // A failed login does not stop the run: the feed is still opened and its stage is ok.
  EXPECT_TRUE(r.connect.ok);
}

// Asked to, the run weighs every XAUUSD tick of the window with the quote
// judge; the health and login answers' statuses are kept too.
TEST_F(RunRecordTest, TheQuoteJudgeWeighsTheWindowsTicksWhenAsked) {
  backend::StandInConfig config;
  // Of the four gold ticks, the second repeats the first exactly (a duplicate). The third has a
  // bid of 2651 above an ask of 2650.5 (crossed). The fourth is stamped 1765771199, earlier than
  // the third's 1765771201.
  config.feed.script = {backend::text(tickMessage("EURUSD", 1.1, 1.2)),
                        backend::text(goldTick(2650, 2650.5, 1765771200)),
                        backend::text(goldTick(2650, 2650.5, 1765771200)),
                        backend::text(goldTick(2651, 2650.5, 1765771201)),
                        backend::text(goldTick(2652, 2652.5, 1765771199))};
  // The same script is run twice, each time with a backend built from the config. Without judge
  // settings the record has no quality part; with default settings it has one.
  for (bool judged : {false, true}) {
    TestBackend backend(config);
    RunConfig run = testConfig(backend.server.port, tickRoot);
    if (judged) run.quoteJudge = QuoteJudgeSettings{};
    CapturedRun out = runCaptured(run);
    const RunRecord& r = out.result.record;
    EXPECT_EQ(r.health.httpStatus, 200);
    EXPECT_EQ(r.login.httpStatus, 200);
    // Four ticks either way: the duplicate, crossed and earlier-stamped ticks are judged but still
    // counted as ticks.
    EXPECT_EQ(r.tickCount, 4);
    ASSERT_EQ(r.quality.has_value(), judged);
    if (!judged) continue;
    const QuoteJudgeState& j = r.quality->judge;
    EXPECT_EQ(j.ticks, 4u);
    EXPECT_EQ(r.quality->priceChanges, 3u);  // the first, the crossed one, the last
    EXPECT_EQ(j.duplicates, 1u);
    EXPECT_EQ(j.crossed, 1u);
    EXPECT_EQ(j.earlierStamps, 1u);
    // The last price change is a receipt time on the system clock, so it must fall within the last
    // minute before this check.
    ASSERT_TRUE(j.lastPriceChange);
    // Received on the system clock, within the window.
    const double now =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    EXPECT_LE(*j.lastPriceChange, now);
    EXPECT_GT(*j.lastPriceChange, now - 60);
    // quotecheck's own lines do not change.
    EXPECT_NE(out.text.find("✅ SUCCESS: Received 4 XAUUSD ticks from FIX 4.4"), std::string::npos)
        << out.text;
  }
}

// A flood still arriving when the window ends: the judge's findings are
// those of exactly the ticks the verdict counted, not of the ones the reader
// took after it.
TEST_F(RunRecordTest, TheJudgeCountsExactlyTheTicksTheVerdictCounts) {
  // Three million ticks, with the backend allowed to queue all of them, cannot all be read in a
  // 300 ms window. So the judge's count is compared with a verdict that stopped partway through
  // the flood.
  constexpr std::uint64_t kFlood = 3'000'000;
  backend::StandInConfig config;
  config.feed.live = true;
  config.feed.floodCount = kFlood;
  config.feed.maxQueued = kFlood;
  // Every seventh tick crossed.
  config.feed.flood = [](std::uint64_t i) {
    // The bid cycles through 1000 steps of 0.01. Every seventh tick, starting with tick 0, has its
    // ask a dollar below the bid and so is crossed.
    const double bid = 2600 + 0.01 * static_cast<double>(i % 1000);
    return goldTick(bid, i % 7 == 0 ? bid - 1 : bid + 0.5);
  };
  TestBackend backend(config);
  RunConfig run = testConfig(backend.server.port, tickRoot);
  run.window = 300ms;
  run.quoteJudge = QuoteJudgeSettings{};
  RunReport silent;
  // The record is taken straight from runQuoteCheck, with a RunReport of its own instead of a
  // captured one.
  const RunRecord r = runQuoteCheck(run, silent);
  ASSERT_TRUE(r.quality);
  ASSERT_GT(r.tickCount, 0);
  // If the whole flood fit in the window, the check below could not tell ticks read after the
  // verdict from counted ones.
  ASSERT_LT(static_cast<std::uint64_t>(r.tickCount), kFlood) << "the flood ended in the window";
  const auto counted = static_cast<std::uint64_t>(r.tickCount);
  EXPECT_EQ(r.quality->judge.ticks, counted);
  // If the judged ticks are flood indices 0 to counted−1, the crossed ones are indices divisible
  // by 7: for example, 8 counted ticks give indices 0 and 7, and (8 + 6) / 7 = 2.
  EXPECT_EQ(r.quality->judge.crossed, (counted + 6) / 7);
}

TEST_F(RunRecordTest, ARefusedFeedRecordsItsErrorAndTheWatchFinding) {
  backend::StandInConfig config;
  config.feed.refuseStatus = 503;
  TestBackend backend(config);
  RunConfig run = testConfig(backend.server.port, tickRoot);
  // Today's tick file holds two ticks before the run starts, so the fallback after the refused
  // handshake has something to find.
  std::ofstream(tickRoot / (testDay() + ".json"))
      << "[" << goldTick(2600, 2600.5) << "," << goldTick(2601, 2601.5, 1765771300) << "]";
  CapturedRun out = runCaptured(run);
  const RunRecord& r = out.result.record;
  // The run still exits with status 0 although the feed never opened, once the tick file is found
  // holding ticks.
  EXPECT_EQ(out.result.exitStatus, 0);
  EXPECT_FALSE(r.connect.ok);
  EXPECT_NE(r.connect.error.find("handshake answered with HTTP 503"), std::string::npos);
  EXPECT_EQ(r.windowEnd, WindowEnd::feedNeverOpened);
  ASSERT_TRUE(r.tickFile);
  EXPECT_EQ(r.tickFile->failure, TickFileFailure::none);
  EXPECT_EQ(r.tickFile->date, testDay());
  EXPECT_EQ(r.tickFile->tickCount, 2);
  EXPECT_EQ(r.tickFile->latest.Timestamp, 1765771300);
  EXPECT_NE(out.text.find("📁 Falling back to tick file monitoring..."), std::string::npos);
}

TEST_F(RunRecordTest, AFeedClosedDuringTheWindowRecordsTheReadersError) {
  backend::StandInConfig config;
  // One tick, a 100 ms pause, then a close frame with code 1001. The 10 s window should end on the
  // close, well under 5 s.
  config.feed.script = {backend::text(goldTick(2650, 2651)), backend::pause(100ms),
                        backend::closeFrame(1001, "going away")};
  TestBackend backend(config);
  RunConfig run = testConfig(backend.server.port, tickRoot);
  run.window = 10s;
  CapturedRun out = runCaptured(run);
  const RunRecord& r = out.result.record;
  EXPECT_EQ(r.windowEnd, WindowEnd::feedClosed);
  ASSERT_TRUE(r.feedEnd);
  EXPECT_EQ(r.feedEnd->cause, FeedEndCause::closeFrame);
  EXPECT_EQ(r.feedEnd->closeCode, 1001u);
  EXPECT_EQ(r.feedEnd->text, "the backend closed the feed with status 1001 (going away)");
  EXPECT_EQ(r.tickCount, 1);
  EXPECT_LT(r.windowLength, 5s);
  EXPECT_FALSE(r.tickFile);
}

TEST_F(RunRecordTest, ADownBackendCanBeReportedWithoutEndingTheProcess) {
  // Nothing listens on closedPort, so the health check fails. No later stage is attempted, and the
  // report never prints a step-2 line.
  RunConfig run = testConfig(closedPort(), tickRoot);
  CapturedRun out = runCaptured(run);
  const RunRecord& r = out.result.record;
  // The failure comes back as exit status 1 in the result instead of ending the process, so the
  // test can go on to read the record.
  EXPECT_EQ(out.result.exitStatus, 1);
  EXPECT_TRUE(r.health.attempted);
  EXPECT_FALSE(r.health.ok);
  EXPECT_NE(r.health.error, "");
  EXPECT_FALSE(r.login.attempted);
  EXPECT_FALSE(r.connect.attempted);
  EXPECT_NE(out.text.find("❌ Server not running: "), std::string::npos);
  EXPECT_EQ(out.text.find("[2/4]"), std::string::npos);
}

TEST_F(RunRecordTest, TickFileUseChoosesWhatTheRunReads) {
  // One tick is written to today's file before any case runs; the four cases cross each
  // TickFileUse with a refused and an open feed.
  std::ofstream(tickRoot / (testDay() + ".json")) << "[" << goldTick(2600, 2600.5) << "]";
  struct Case {
    TickFileUse use;
    bool refuse;
    bool expectFinding;
    const char* logged;  // present in the report, or nullptr
  };
  // checkOnce reads the file even when the feed opened, and none never reads it and prints no file
  // line. In no case does the run fall into repeated tick-file monitoring.
  const Case cases[] = {
      {TickFileUse::checkOnce, true, true, "   📁 Found 1 ticks in today's file"},
      {TickFileUse::none, true, false, nullptr},
      {TickFileUse::checkOnce, false, true, "   📁 Found 1 ticks in today's file"},
      {TickFileUse::none, false, false, nullptr},
  };
  for (const auto& c : cases) {
    backend::StandInConfig config;
    if (c.refuse) config.feed.refuseStatus = 503;
    TestBackend backend(config);
    RunConfig run = testConfig(backend.server.port, tickRoot);
    run.tickFileUse = c.use;
    CapturedRun out = runCaptured(run);
    EXPECT_EQ(out.result.record.tickFile.has_value(), c.expectFinding) << out.text;
    EXPECT_EQ(out.text.find("Monitoring tick files"), std::string::npos);
    if (c.logged) {
      EXPECT_NE(out.text.find(c.logged), std::string::npos) << out.text;
    } else {
      EXPECT_EQ(out.text.find("📁"), std::string::npos) << out.text;
    }
  }
}

// A deadline stops the run where it stands; the record says where, and keeps
// what was seen until then. Each stage here would wait 30 s or more: a run
// with a 1 s deadline that returns within 10 s was cut by the clock, not by a
// comparison of limits after the wait.
struct DeadlineCase {
  const char* name;
  // Changes both the backend's config and the run's config, and is called before the backend is
  // built from the first.
  void (*setUp)(backend::StandInConfig& config, RunConfig& run);
  // The stage the record must name as the one the deadline cut.
  RunStage cutAt;
};

// Gives the usual answer to every request, but marks the answer to the one given path as silent.
backend::HttpAnswer silentOn(const backend::RecordedRequest& request, std::string_view path) {
  backend::HttpAnswer answer = backend::defaultAnswer(request);
  answer.silent = request.target == path;
  return answer;
}

TEST_F(RunRecordTest, TheDeadlineCutsTheRunWhereItStands) {
  const DeadlineCase cases[] = {
      {"health check never accepted",
       [](backend::StandInConfig& config, RunConfig&) { config.acceptConnections = false; },
       RunStage::health},
      {"health check never answered",
       [](backend::StandInConfig& config, RunConfig&) {
         config.http = [](const backend::RecordedRequest& r) { return silentOn(r, "/health"); };
       },
       RunStage::health},
      {"login never answered",
       [](backend::StandInConfig& config, RunConfig&) {
         config.http = [](const backend::RecordedRequest& r) {
           return silentOn(r, "/api/v1/login");
         };
       },
       RunStage::login},
      {"upgrade never answered",
       [](backend::StandInConfig& config, RunConfig&) { config.feed.silentUpgrade = true; },
       RunStage::connect},
      {"window",
       [](backend::StandInConfig& config, RunConfig& run) {
         config.feed.script = {backend::text(goldTick(2650, 2650.5))};
         // One tick arrives, then nothing for a 60 s window that the 1 s deadline cuts; the report
         // then lacks its closing line.
         run.window = 60s;
       },
       RunStage::window},
      {"tick-file watch of 1 s passes",
       [](backend::StandInConfig& config, RunConfig& run) {
         config.feed.refuseStatus = 503;
         // Thirty passes of 1 s each would watch for 30 s.
         run.tickFiles.passes = 30;
         run.tickFiles.passInterval = 1s;
       },
       RunStage::tickFiles},
      {"tick-file watch of one long pass",
       [](backend::StandInConfig& config, RunConfig& run) {
         config.feed.refuseStatus = 503;
         run.tickFiles.passes = 1;
         // A single 60 s pass checks that the deadline also cuts inside a pass, not only between
         // passes.
         run.tickFiles.passInterval = 60s;
       },
       RunStage::tickFiles},
  };
  for (const DeadlineCase& c : cases) {
    SCOPED_TRACE(c.name);
    backend::StandInConfig config;
    // Port 0 is only a placeholder until the backend exists: setUp must change the config before
    // TestBackend is built from it, and the real port is filled in afterwards.
    RunConfig run = testConfig(0, tickRoot);
    c.setUp(config, run);
    TestBackend backend(config);
    run.port = backend.server.port;
    // Timeouts of 60 s on HTTP and the handshake leave the 1 s deadline as the only thing that can
    // end a stalled stage within 10 s.
    run.httpTimeout = 60s;
    run.handshakeTimeout = 60s;
    const auto started = Clock::now();
    run.deadline = started + 1s;
    CapturedRun out = runCaptured(run);
    EXPECT_LT(Clock::now() - started, 10s);
    const RunRecord& r = out.result.record;
    ASSERT_TRUE(r.cutAt);
    EXPECT_EQ(*r.cutAt, c.cutAt);
    switch (c.cutAt) {
      case RunStage::health:
        // An error cut by the deadline names the request it cut, method and full URL, followed by
        // the same phrase.
        EXPECT_EQ(r.health.error, "GET http://127.0.0.1:" + std::to_string(run.port) +
                                      "/health: cut at the run's deadline");
        EXPECT_FALSE(r.login.attempted);
        break;
      case RunStage::login:
        EXPECT_TRUE(r.health.ok);
        EXPECT_EQ(r.login.error, "POST http://127.0.0.1:" + std::to_string(run.port) +
                                     "/api/v1/login: cut at the run's deadline");
        EXPECT_FALSE(r.connect.attempted);
        break;
      case RunStage::connect:
        EXPECT_TRUE(r.login.ok);
        EXPECT_FALSE(r.connect.ok);
        EXPECT_EQ(r.connect.error,
                  "ws://127.0.0.1:" + std::to_string(run.port) + "/ws: cut at the run's deadline");
        EXPECT_EQ(r.tickCount, 0);
        break;
      case RunStage::window:
        EXPECT_EQ(r.windowEnd, WindowEnd::deadline);
        EXPECT_EQ(r.tickCount, 1);
        EXPECT_EQ(out.text.find("Test Complete"), std::string::npos) << out.text;
        break;
      // Covers both tick-file cases: the watch reports that it was cut rather than a file finding.
      default:
        ASSERT_TRUE(r.tickFile);
        EXPECT_EQ(r.tickFile->failure, TickFileFailure::cut);
        break;
    }
  }
}

}  // namespace
}  // namespace quotecheck
