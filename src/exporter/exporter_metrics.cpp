#include "exporter/exporter_metrics.hpp"

#include "base/epoch_seconds.hpp"
#include "feed/tick_stamp.hpp"

#include <algorithm>

namespace quotecheck {

namespace {

void recordEnd(FeedMetrics& feed, std::string_view label, unsigned code) {
  if (std::optional<std::size_t> row = endReasonRow(label))
    feed.lastEnd.store((static_cast<std::uint64_t>(*row + 1) << 32) | code,
                       std::memory_order_relaxed);
}

}  // namespace

std::optional<LastEnd> readLastEnd(const FeedMetrics& feed) {
  const std::uint64_t end = feed.lastEnd.load(std::memory_order_relaxed);
  if (end == 0) return std::nullopt;
  return LastEnd{&kEndReasons[(end >> 32) - 1], static_cast<unsigned>(end & 0xffffffffu)};
}

void recordStart(QuoteMetrics& quotes, std::chrono::system_clock::time_point startedAt) {
  quotes.lastReceivedAt.set(epochSeconds(startedAt));
}

void recordAttempt(FeedMetrics& feed, AttemptOutcome outcome) {
  feed.attempts[static_cast<std::size_t>(outcome)].add();
  // No wait while the feed is up; cleared first, so a scrape that sees the
  // feed up sees no wait.
  if (outcome == AttemptOutcome::opened) feed.retryWaitSeconds.set(0);
  feed.up = outcome == AttemptOutcome::opened;
  if (outcome != AttemptOutcome::opened)
    recordEnd(feed, kAttemptOutcomeNames[static_cast<std::size_t>(outcome)], 0);
}

void recordDisconnect(FeedMetrics& feed, const FeedEnd& end) {
  feed.up = false;
  if (end.cause == FeedEndCause::closedByUs) return;
  recordEnd(
      feed, feedEndCase(end.cause).label,
      end.cause == FeedEndCause::closeFrame && end.closeCode < kCloseCodes ? end.closeCode : 0);
  if (end.cause == FeedEndCause::closeFrame) {
    feed.closes[end.closeCode < kCloseCodes ? end.closeCode : 0].add();
  } else {
    feed.disconnects[static_cast<std::size_t>(end.cause)].add();
  }
}

void recordUndecodable(QuoteMetrics& quotes) {
  quotes.messages.add();
  quotes.undecodable.add();
}

void recordOtherSymbol(QuoteMetrics& quotes) {
  quotes.messages.add();
}

void recordGold(ExporterMetrics& metrics, const MarketTick& tick,
                std::chrono::system_clock::time_point receivedAt,
                Clock::time_point receivedSteady) {
  QuoteMetrics& quotes = metrics.quotes;
  quotes.messages.add();
  quotes.ticks.add();
  const double received = epochSeconds(receivedAt);
  quotes.lastReceivedAt.set(received);
  quotes.lastStampedAt.set(static_cast<double>(tick.Timestamp));
  quotes.bid.set(tick.Bid);
  quotes.ask.set(tick.Ask);
  quotes.spread.set(tick.Spread);
  judgeGoldTick(metrics.quality, tick, received);
  quotes.skew.set(static_cast<double>(tick.Timestamp) - received);
  // A stamp in milliseconds or from a clock well ahead says nothing of the
  // delay: counted apart. One a little ahead counts as no delay, so the sum
  // stays a counter.
  switch (judgeStamp(tick.Timestamp, received)) {
    case StampKind::milliseconds:
      quotes.millisecondStamps.add();
      break;
    case StampKind::ahead:
      quotes.aheadStamps.add();
      break;
    case StampKind::plausible:
      quotes.delay.observe(std::max(0.0, received - static_cast<double>(tick.Timestamp)));
      break;
  }
  if (quotes.previousTick != Clock::time_point{})
    quotes.gap.observe(std::chrono::duration<double>(receivedSteady - quotes.previousTick).count());
  quotes.previousTick = receivedSteady;
}

}  // namespace quotecheck
