#include "app/run.hpp"

#include "app/connection_stages.hpp"
#include "console/log.hpp"
#include "feed/quote_reader.hpp"
#include "tickfiles/tick_files.hpp"

#include <thread>

namespace quotecheck {

namespace {

void fallBackToTickFiles(const RunConfig& config, const std::string& feedError, RunRecord& record) {
  logFormatted("❌ WebSocket connection failed: %v", feedError);
  switch (config.tickFileUse) {
    case TickFileUse::watchOrCheck:
      logLine("\n📁 Falling back to tick file monitoring...");
      record.tickFile = monitorTickFiles(config.tickFiles);
      break;
    case TickFileUse::checkOnce:
      logLine("\n   Checking tick files...");
      record.tickFile = checkTickFiles(config.tickFiles);
      break;
    case TickFileUse::none:
      break;
  }
}

// Copies what the reader has gathered into the record; the tally's lock is
// held.
void copyTally(const QuoteTally& tally, Clock::time_point feedOpenedAt, RunRecord& record) {
  record.tickCount = tally.tickCount;
  record.feedMessages = tally.feedMessages;
  record.feedError = tally.readError;
  if (tally.tickCount >= 1) {
    record.latestTick = tally.lastTick;
    record.firstTickDelay = tally.firstTickTime - feedOpenedAt;
  }
  if (tally.tickCount >= 2) record.longestTickGap = tally.longestTickGap;
}

void giveVerdict(const RunConfig& config, QuoteTally& tally, Clock::time_point feedOpenedAt,
                 RunRecord& record) {
  logLine();
  logLine("╔═══════════════════════════════════════════════════════════╗");
  logLine("║                     Test Complete                         ║");
  logLine("╚═══════════════════════════════════════════════════════════╝");

  std::int64_t tickCount;
  double lastBid, lastAsk;
  {
    // Copied together and released before anything is written.
    std::lock_guard guard(tally.lock);
    tickCount = tally.tickCount;
    lastBid = tally.lastBid;
    lastAsk = tally.lastAsk;
    copyTally(tally, feedOpenedAt, record);
  }

  if (tickCount >= 1) {
    logFormatted("✅ SUCCESS: Received %d XAUUSD ticks from FIX 4.4", tickCount);
    logFormatted("   Latest price: Bid=%.2f Ask=%.2f", lastBid, lastAsk);
    logLine("   Quote throttling is working (only significant price changes shown)");
    return;
  }
  logLine("⚠️  No XAUUSD ticks received in 30 seconds");
  logLine("\n   Possible reasons:");
  logLine("   • FIX Zorv2 session not connected");
  logLine("   • Market closed (outside trading hours)");
  logLine("   • XAUUSD not in subscription list");
  logLine("   • Quote throttling filtering out all changes");
  if (config.tickFileUse == TickFileUse::none) return;
  logLine("\n   Checking tick files...");
  record.tickFile = checkTickFiles(config.tickFiles);
}

// Watches the open feed for the window; returns the reader's end signal.
std::shared_ptr<EndSignal> monitorFeed(const RunConfig& config,
                                       const std::shared_ptr<FeedConnection>& conn,
                                       Clock::time_point feedOpenedAt, RunRecord& record) {
  logLine("✅ WebSocket connected successfully");
  logLine("\n[4/4] Monitoring XAUUSD quotes for 30 seconds...");
  logLine("     Waiting for live FIX 4.4 market data from Zorv2...");
  logLine("     Expected: Bid/Ask prices for Gold (XAUUSD)");
  logLine();

  auto tally = std::make_shared<QuoteTally>();
  // The window counts from just before the reader starts.
  const auto windowStart = Clock::now();
  auto timeout = windowStart + config.window;
  auto done = std::make_shared<EndSignal>();
  std::thread(quoteReader, conn, tally, done).detach();

  const bool closed = done->waitUntil(timeout);
  record.windowLength = Clock::now() - windowStart;
  record.windowEndedAt = std::chrono::system_clock::now();
  if (closed) {
    record.windowEnd = WindowEnd::feedClosed;
    logLine("⚠️  WebSocket closed unexpectedly");
    {
      std::lock_guard guard(tally->lock);
      copyTally(*tally, feedOpenedAt, record);
    }
    // quotecheck stops here; a caller that asked for one check of the tick
    // file gets it when the feed showed no tick.
    if (config.tickFileUse == TickFileUse::checkOnce && record.tickCount == 0) {
      logLine("\n   Checking tick files...");
      record.tickFile = checkTickFiles(config.tickFiles);
    }
  } else {
    record.windowEnd = WindowEnd::timer;
    giveVerdict(config, *tally, feedOpenedAt, record);
  }
  return done;
}

}  // namespace

RunResult runQuoteCheck(const RunConfig& config) {
  StagesOutcome stages = runConnectionStages(config);
  RunResult result;
  result.record = std::move(stages.record);
  if (!result.record.health.ok) {
    result.exitStatus = 1;  // the backend did not answer
  } else if (!stages.conn) {
    fallBackToTickFiles(config, stages.feedError, result.record);
  } else {
    result.readerDone = monitorFeed(config, stages.conn, stages.feedOpenedAt, result.record);
    // No close frame and no handshake: the TCP connection is dropped at
    // once. The reader may still report the read error this causes.
    closeFeedNow(*stages.conn);
  }
  stages.loginResp.reset();
  flushLog();
  return result;
}

}  // namespace quotecheck
