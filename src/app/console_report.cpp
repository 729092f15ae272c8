#include "app/console_report.hpp"

#include "app/tick_line.hpp"
#include "base/log.hpp"

namespace quotecheck {

namespace {

std::string secondsText(std::chrono::milliseconds length) {
  return formatText("%v", std::chrono::duration<double>(length).count());
}

}  // namespace

namespace {

// The console log, each line with its time prefix.
class LogSink final : public LineSink {
 public:
  void line(std::string_view text) override { logLine(text); }
  void gather(std::string_view text) override { appendLogEntry(gathered_, text); }
  void letOut() override {
    if (gathered_.empty()) return;
    logEntries(gathered_);
    gathered_.clear();
  }
};

// Lines kept in memory, without prefixes, for the plugin's long output.
class CaptureSink final : public LineSink {
 public:
  explicit CaptureSink(CapturedLines& into) : into_(into) {}
  void line(std::string_view text) override {
    std::lock_guard guard(into_.lock);
    appendLine(into_.text, text);
  }
  void gather(std::string_view text) override { appendLine(gathered_, text); }
  void letOut() override {
    if (gathered_.empty()) return;
    std::lock_guard guard(into_.lock);
    into_.text.append(gathered_);
    gathered_.clear();
  }

 private:
  static void appendLine(std::string& out, std::string_view text) {
    out.append(text);
    if (text.empty() || text.back() != '\n') out.push_back('\n');
  }
  CapturedLines& into_;
};

}  // namespace

ConsoleReport::ConsoleReport(unsigned short backendPort,
                             std::optional<std::chrono::milliseconds> shown, CapturedLines* into)
    : port(backendPort), windowShown(shown) {
  if (into) {
    sink_ = std::make_unique<CaptureSink>(*into);
  } else {
    sink_ = std::make_unique<LogSink>();
  }
}

void ConsoleReport::formattedArgs(std::string_view format, std::span<const FormatArg> args) {
  thread_local std::string buffer;
  buffer.clear();
  formatInto(buffer, format, args);
  sink_->line(buffer);
}

void ConsoleReport::runBegun() {
  line("╔═══════════════════════════════════════════════════════════╗");
  line("║         XAUUSD FIX 4.4 Zorv2 Subscription Test            ║");
  line("╚═══════════════════════════════════════════════════════════╝");
}

void ConsoleReport::stageBegun(RunStage stage) {
  switch (stage) {
    case RunStage::health:
      line("\n[1/4] Checking backend server...");
      break;
    case RunStage::login:
      line("\n[2/4] Authenticating...");
      break;
    case RunStage::connect:
      line("\n[3/4] Connecting to WebSocket feed...");
      break;
    default:
      break;
  }
}

void ConsoleReport::stageEnded(RunStage stage, const StageRecord& record) {
  switch (stage) {
    case RunStage::health:
      if (record.ok) {
        formatted("✅ Server is running on port %d", port);
      } else {
        formatted("❌ Server not running: %v", record.error);
      }
      break;
    case RunStage::login:
      if (record.ok) {
        line("✅ Auth token acquired");
      } else if (!record.answered) {
        formatted("⚠️  Login endpoint not responding: %v", record.error);
        line("   Attempting WebSocket connection without auth...");
      }
      break;
    case RunStage::connect:
      // An open feed is announced with its window.
      if (!record.ok) formatted("❌ WebSocket connection failed: %v", record.error);
      break;
    default:
      break;
  }
}

void ConsoleReport::windowOpened(std::chrono::milliseconds length) {
  window_ = windowShown.value_or(length);
  line("✅ WebSocket connected successfully");
  formatted("\n[4/4] Monitoring XAUUSD quotes for %s seconds...", secondsText(window_));
  line("     Waiting for live FIX 4.4 market data from Zorv2...");
  line("     Expected: Bid/Ask prices for Gold (XAUUSD)");
  line();
}

void ConsoleReport::firstMessage(const MarketTick& tick) {
  formatted("📊 First tick received: %s (LP: %s)", tick.Symbol, tick.LP);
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
  // gathered: it goes out with the rest of its socket read's lines.
  thread_local std::string tickText;
  tickText.clear();
  appendTickLine(tickText, parts);
  sink_->gather(tickText);
}

void ConsoleReport::feedBatchEnded() {
  sink_->letOut();
}

void ConsoleReport::feedEnded(const FeedEnd& end) {
  // What is still gathered came after the verdict's count.
  sink_->dropGathered();
  if (end.cause == FeedEndCause::closedByUs) return;
  formatted("❌ WebSocket read error: %v", end.text);
}

void ConsoleReport::windowEnded(WindowEnd end, Seconds) {
  if (end == WindowEnd::feedClosed) line("⚠️  WebSocket closed unexpectedly");
}

void ConsoleReport::verdict(std::int64_t tickCount, const MarketTick& latest) {
  line();
  line("╔═══════════════════════════════════════════════════════════╗");
  line("║                     Test Complete                         ║");
  line("╚═══════════════════════════════════════════════════════════╝");
  if (tickCount >= 1) {
    formatted("✅ SUCCESS: Received %d XAUUSD ticks from FIX 4.4", tickCount);
    formatted("   Latest price: Bid=%.2f Ask=%.2f", latest.Bid, latest.Ask);
    line("   Quote throttling is working (only significant price changes shown)");
    return;
  }
  formatted("⚠️  No XAUUSD ticks received in %s seconds", secondsText(window_));
  line("\n   Possible reasons:");
  line("   • FIX Zorv2 session not connected");
  line("   • Market closed (outside trading hours)");
  line("   • XAUUSD not in subscription list");
  line("   • Quote throttling filtering out all changes");
}

void ConsoleReport::tickFileFallback() {
  line("\n📁 Falling back to tick file monitoring...");
}

void ConsoleReport::tickFileWatchBegun(std::string_view path) {
  line("\n📊 Monitoring tick files for XAUUSD updates...");
  formatted("   File path: %s\n", path);
}

void ConsoleReport::tickFilePass(int pass, const TickFileFinding& finding) {
  if (finding.failure != TickFileFailure::none) {
    formatted("[%2ds] ⏳ Waiting for today's file...", pass);
  } else if (finding.tickCount == 0) {
    formatted("[%2ds] File exists but empty", pass);
  } else {
    const MarketTick& last = finding.latest;
    formatted("[%2ds] ✅ %d ticks | Latest: Bid=%.2f Ask=%.2f LP=%s", pass, finding.tickCount,
              last.Bid, last.Ask, last.LP);
  }
}

void ConsoleReport::tickFileCheckBegun() {
  line("\n   Checking tick files...");
}

void ConsoleReport::tickFileChecked(const TickFileFinding& finding) {
  if (finding.failure != TickFileFailure::none) {
    formatted("   📁 No tick file for today (%s)", finding.date);
    return;
  }
  formatted("   📁 Found %d ticks in today's file", finding.tickCount);
  if (finding.tickCount == 0) return;
  const MarketTick& last = finding.latest;
  formatted("   Latest tick: Bid=%.2f Ask=%.2f LP=%s at %v", last.Bid, last.Ask, last.LP,
            clockTime(last.Timestamp));
}

}  // namespace quotecheck
