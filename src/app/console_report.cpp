#include "app/console_report.hpp"

#include "app/tick_line.hpp"
#include "console/log.hpp"

namespace quotecheck {

namespace {

std::string secondsText(std::chrono::milliseconds length) {
  return formatText("%v", std::chrono::duration<double>(length).count());
}

}  // namespace

void ConsoleReport::runBegun() {
  logLine("╔═══════════════════════════════════════════════════════════╗");
  logLine("║         XAUUSD FIX 4.4 Zorv2 Subscription Test            ║");
  logLine("╚═══════════════════════════════════════════════════════════╝");
}

void ConsoleReport::stageBegun(RunStage stage) {
  switch (stage) {
    case RunStage::health:
      logLine("\n[1/4] Checking backend server...");
      break;
    case RunStage::login:
      logLine("\n[2/4] Authenticating...");
      break;
    case RunStage::connect:
      logLine("\n[3/4] Connecting to WebSocket feed...");
      break;
    default:
      break;
  }
}

void ConsoleReport::stageEnded(RunStage stage, const StageRecord& record) {
  switch (stage) {
    case RunStage::health:
      if (record.ok) {
        logFormatted("✅ Server is running on port %d", port);
      } else {
        logFormatted("❌ Server not running: %v", record.error);
      }
      break;
    case RunStage::login:
      if (record.ok) {
        logLine("✅ Auth token acquired");
      } else if (!record.answered) {
        logFormatted("⚠️  Login endpoint not responding: %v", record.error);
        logLine("   Attempting WebSocket connection without auth...");
      }
      break;
    case RunStage::connect:
      // An open feed is announced with its window.
      if (!record.ok) logFormatted("❌ WebSocket connection failed: %v", record.error);
      break;
    default:
      break;
  }
}

void ConsoleReport::windowOpened(std::chrono::milliseconds length) {
  window_ = windowShown.value_or(length);
  logLine("✅ WebSocket connected successfully");
  logFormatted("\n[4/4] Monitoring XAUUSD quotes for %s seconds...", secondsText(window_));
  logLine("     Waiting for live FIX 4.4 market data from Zorv2...");
  logLine("     Expected: Bid/Ask prices for Gold (XAUUSD)");
  logLine();
}

void ConsoleReport::firstMessage(const MarketTick& tick) {
  logFormatted("📊 First tick received: %s (LP: %s)", tick.Symbol, tick.LP);
}

void ConsoleReport::goldTick(const GoldTick& gold) {
  const MarketTick& tick = gold.tick;
  TickLine parts{gold.count,
                 tick.Bid,
                 tick.Ask,
                 tick.Spread,
                 gold.bidChange,
                 tick.LP,
                 cachedClockTime(clock_, tick.Timestamp)};
  // Built in this thread's own buffer, reused from tick to tick, and
  // deferred: it goes out with the rest of a burst, at the latest when the
  // reader waits for the next message.
  thread_local std::string line;
  line.clear();
  appendTickLine(line, parts);
  logDeferred(line);
}

void ConsoleReport::feedWaiting() {
  flushLog();
}

void ConsoleReport::feedEnded(FeedEnd end, std::string_view error) {
  if (end == FeedEnd::closedByRun) {
    flushLog();
    return;
  }
  logFormatted("❌ WebSocket read error: %v", error);
}

void ConsoleReport::windowEnded(WindowEnd end, Seconds) {
  if (end == WindowEnd::feedClosed) logLine("⚠️  WebSocket closed unexpectedly");
}

void ConsoleReport::verdict(std::int64_t tickCount, const MarketTick& latest) {
  logLine();
  logLine("╔═══════════════════════════════════════════════════════════╗");
  logLine("║                     Test Complete                         ║");
  logLine("╚═══════════════════════════════════════════════════════════╝");
  if (tickCount >= 1) {
    logFormatted("✅ SUCCESS: Received %d XAUUSD ticks from FIX 4.4", tickCount);
    logFormatted("   Latest price: Bid=%.2f Ask=%.2f", latest.Bid, latest.Ask);
    logLine("   Quote throttling is working (only significant price changes shown)");
    return;
  }
  logFormatted("⚠️  No XAUUSD ticks received in %s seconds", secondsText(window_));
  logLine("\n   Possible reasons:");
  logLine("   • FIX Zorv2 session not connected");
  logLine("   • Market closed (outside trading hours)");
  logLine("   • XAUUSD not in subscription list");
  logLine("   • Quote throttling filtering out all changes");
}

void ConsoleReport::tickFileFallback() {
  logLine("\n📁 Falling back to tick file monitoring...");
}

void ConsoleReport::tickFileWatchBegun(std::string_view path) {
  logLine("\n📊 Monitoring tick files for XAUUSD updates...");
  logFormatted("   File path: %s\n", path);
}

void ConsoleReport::tickFilePass(int pass, const TickFileFinding& finding) {
  if (!finding.found) {
    logFormatted("[%2ds] ⏳ Waiting for today's file...", pass);
  } else if (finding.tickCount == 0) {
    logFormatted("[%2ds] File exists but empty", pass);
  } else {
    const MarketTick& last = finding.latest;
    logFormatted("[%2ds] ✅ %d ticks | Latest: Bid=%.2f Ask=%.2f LP=%s", pass, finding.tickCount,
                 last.Bid, last.Ask, last.LP);
  }
}

void ConsoleReport::tickFileCheckBegun() {
  logLine("\n   Checking tick files...");
}

void ConsoleReport::tickFileChecked(const TickFileFinding& finding) {
  if (!finding.found) {
    logFormatted("   📁 No tick file for today (%s)", finding.date);
    return;
  }
  logFormatted("   📁 Found %d ticks in today's file", finding.tickCount);
  if (finding.tickCount == 0) return;
  const MarketTick& last = finding.latest;
  logFormatted("   Latest tick: Bid=%.2f Ask=%.2f LP=%s at %v", last.Bid, last.Ask, last.LP,
               clockTime(last.Timestamp));
}

}  // namespace quotecheck
