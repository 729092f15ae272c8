#include "exporter/exporter_metrics.hpp"

#include <algorithm>

namespace quotecheck {

void recordAttempt(FeedMetrics& feed, AttemptOutcome outcome) {
  feed.attempts[static_cast<std::size_t>(outcome)].add();
  feed.up = outcome == AttemptOutcome::opened;
}

void recordDisconnect(FeedMetrics& feed, DisconnectReason reason, unsigned closeCode) {
  feed.up = false;
  if (reason == DisconnectReason::closed) {
    feed.closes[closeCode < kCloseCodes ? closeCode : 0].add();
  } else {
    feed.disconnectsOther[reason == DisconnectReason::readError ? 0 : 1].add();
  }
}

void recordUndecodable(QuoteMetrics& quotes) {
  quotes.messages.add();
  quotes.undecodable.add();
}

void recordOtherSymbol(QuoteMetrics& quotes) {
  quotes.messages.add();
}

void recordGold(QuoteMetrics& quotes, const MarketTick& tick,
                std::chrono::system_clock::time_point receivedAt,
                std::chrono::steady_clock::time_point receivedSteady) {
  quotes.messages.add();
  quotes.ticks.add();
  const double received = std::chrono::duration<double>(receivedAt.time_since_epoch()).count();
  quotes.lastReceivedAt.set(received);
  quotes.lastStampedAt.set(static_cast<double>(tick.Timestamp));
  quotes.bid.set(tick.Bid);
  quotes.ask.set(tick.Ask);
  quotes.spread.set(tick.Spread);
  if (tick.Ask < tick.Bid) quotes.crossed.add();
  if (tick.Bid <= 0 || tick.Ask <= 0) quotes.nonPositive.add();
  // A backend clock ahead of ours would give a negative delay; it counts as
  // none, so the sum stays a counter. The stamped time shows the skew.
  quotes.delay.observe(std::max(0.0, received - static_cast<double>(tick.Timestamp)));
  if (quotes.previousTick != std::chrono::steady_clock::time_point{})
    quotes.gap.observe(std::chrono::duration<double>(receivedSteady - quotes.previousTick).count());
  quotes.previousTick = receivedSteady;
}

}  // namespace quotecheck
