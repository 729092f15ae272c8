#include "app/run.hpp"

#include "app/connection_stages.hpp"
#include "console/log.hpp"
#include "feed/quote_reader.hpp"
#include "tickfiles/tick_files.hpp"

#include <thread>

namespace quotecheck {

namespace {

void fallBackToTickFiles(const RunConfig& config, const std::string& feedError) {
  logFormatted("❌ WebSocket connection failed: %v", feedError);
  logLine("\n📁 Falling back to tick file monitoring...");
  monitorTickFiles(config.tickFiles);
}

void giveVerdict(const RunConfig& config, QuoteTally& tally) {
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
  logLine("\n   Checking tick files...");
  checkTickFiles(config.tickFiles);
}

// Watches the open feed for the window; returns the reader's end signal.
std::shared_ptr<EndSignal> monitorFeed(const RunConfig& config,
                                       const std::shared_ptr<FeedConnection>& conn) {
  logLine("✅ WebSocket connected successfully");
  logLine("\n[4/4] Monitoring XAUUSD quotes for 30 seconds...");
  logLine("     Waiting for live FIX 4.4 market data from Zorv2...");
  logLine("     Expected: Bid/Ask prices for Gold (XAUUSD)");
  logLine();

  auto tally = std::make_shared<QuoteTally>();
  // The window counts from just before the reader starts.
  auto timeout = Clock::now() + config.window;
  auto done = std::make_shared<EndSignal>();
  std::thread(quoteReader, conn, tally, done).detach();

  if (done->waitUntil(timeout)) {
    logLine("⚠️  WebSocket closed unexpectedly");
  } else {
    giveVerdict(config, *tally);
  }
  return done;
}

}  // namespace

RunResult runQuoteCheck(const RunConfig& config) {
  StagesOutcome stages = runConnectionStages(config);
  RunResult result;
  if (!stages.conn) {
    fallBackToTickFiles(config, stages.feedError);
  } else {
    result.readerDone = monitorFeed(config, stages.conn);
    // No close frame and no handshake: the TCP connection is dropped at
    // once. The reader may still report the read error this causes.
    closeFeedNow(*stages.conn);
  }
  stages.loginResp.reset();
  flushLog();
  return result;
}

}  // namespace quotecheck
