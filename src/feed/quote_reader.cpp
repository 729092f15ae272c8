#include "feed/quote_reader.hpp"

#include "console/log.hpp"
#include "console/clock_time.hpp"
#include "json/tick_decode.hpp"
#include "app/tick_line.hpp"

#include <algorithm>

namespace quotecheck {

namespace {

// The tally's lock is held.
void noteGoldTickTime(QuoteTally& tally) {
  const auto now = std::chrono::steady_clock::now();
  if (tally.tickCount == 1) {
    tally.firstTickTime = now;
  } else {
    tally.longestTickGap = std::max(tally.longestTickGap, now - tally.lastTickTime);
  }
  tally.lastTickTime = now;
}

void countFeedMessage(QuoteTally& tally) {
  std::lock_guard guard(tally.lock);
  ++tally.feedMessages;
}

void noteReadError(QuoteTally& tally, const std::string& error) {
  std::lock_guard guard(tally.lock);
  tally.readError = error;
}

}  // namespace

void recordGoldTick(QuoteTally& tally, const MarketTick& tick, ClockTimeCache& clock) {
  std::lock_guard guard(tally.lock);
  ++tally.feedMessages;
  ++tally.tickCount;
  noteGoldTickTime(tally);
  TickLine parts{tally.tickCount, tick.Bid, tick.Ask,          tick.Spread,
                 std::nullopt,    tick.LP,  std::string_view()};
  if (tally.lastBid > 0.0) parts.bidChange = tick.Bid - tally.lastBid;
  parts.clock = cachedClockTime(clock, tick.Timestamp);
  // Built in this thread's own buffer, reused from tick to tick. The console
  // lock is taken inside the tally's, never the other way round. The line is
  // deferred: it goes out with the rest of a burst, at the latest when the
  // reader waits for the next message.
  thread_local std::string line;
  line.clear();
  appendTickLine(line, parts);
  logDeferred(line);
  tally.lastBid = tick.Bid;
  tally.lastAsk = tick.Ask;
  tally.lastTick = tick;
}

void quoteReader(std::shared_ptr<FeedConnection> conn, std::shared_ptr<QuoteTally> tally,
                 std::shared_ptr<EndSignal> done) {
  bool announced = false;
  ClockTimeCache clock;
  boost::beast::flat_buffer message;
  for (;;) {
    message.clear();
    std::string error = readFeedMessage(*conn, message);
    // A read that fails because the run is closing the feed is no fault of
    // the backend's: the run has given its verdict, and a ❌ would belie it.
    if (!error.empty() && feedClosing(*conn)) break;
    if (error.empty()) {
      auto data = message.cdata();
      TickDecode decoded = decodeTick({static_cast<const char*>(data.data()), data.size()});
      if (decoded.error.empty()) {
        const MarketTick& tick = decoded.tick;
        if (!announced) {
          logFormatted("📊 First tick received: %s (LP: %s)", tick.Symbol, tick.LP);
          announced = true;
        }
        // A gold tick is counted with its tick line: one taking of the lock.
        if (tick.Symbol == kGoldSymbol) {
          recordGoldTick(*tally, tick, clock);
        } else {
          countFeedMessage(*tally);
        }
        continue;
      }
      countFeedMessage(*tally);
      error = std::move(decoded.error);
    }
    logFormatted("❌ WebSocket read error: %v", error);
    noteReadError(*tally, error);
    break;
  }
  done->raise();
}

}  // namespace quotecheck
