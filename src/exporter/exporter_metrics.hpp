// What the exporter knows of the feed and the tick file: updated by their
// threads without a lock, read by the scrape at any moment; the quote judge's
// part under a lock of its own (quote_quality.hpp).
#pragma once

#include "base/clock.hpp"
#include "exporter/attempt_outcome.hpp"
#include "exporter/counter.hpp"
#include "exporter/end_reasons.hpp"
#include "exporter/histogram.hpp"
#include "exporter/quote_quality.hpp"
#include "exporter/session_history.hpp"
#include "exporter/tick_history.hpp"
#include "json/market_tick.hpp"
#include "net/feed_end.hpp"
#include "tickfiles/tick_file_failure.hpp"

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quotecheck {

// WebSocket close codes are below 5000; anything else counts as code 0.
inline constexpr std::size_t kCloseCodes = 5000;

// Tick timestamps are whole seconds, cut down from the moment the backend
// stamped them: a delay below one second is as fresh as the clock can tell,
// so the buckets start there and grow to what is clearly an outage.
inline constexpr double kDelayBounds[] = {1, 2, 3, 5, 10, 30, 60, 300};
// Between two XAUUSD ticks: a flooding feed, a busy market, a quiet one, a
// stalled one.
inline constexpr double kGapBounds[] = {0.01, 0.1, 0.25, 0.5, 1, 2, 5, 10, 30, 60, 300};

struct FeedMetrics {
  std::atomic<bool> up{false};
  std::array<OwnedCounter, kAttemptOutcomeNames.size()> attempts{};
  // By FeedEndCause; a close frame's are counted by code in `closes`.
  std::array<OwnedCounter, kFeedEndCases.size()> disconnects{};
  std::array<OwnedCounter, kCloseCodes> closes{};  // by close code
  OwnedGauge retryWaitSeconds;                     // the wait before the next pass
  // How the latest session or failed attempt ended, in one word so that a
  // reader never pairs one end's reason with another's code: 0 before the
  // first, else the row in kEndReasons plus one, shifted 32 bits, and the
  // close code.
  std::atomic<std::uint64_t> lastEnd{0};
};

// The latest end as lastEnd holds it.
struct LastEnd {
  const EndReason* reason = nullptr;
  unsigned code = 0;
};
std::optional<LastEnd> readLastEnd(const FeedMetrics& feed);

struct QuoteMetrics {
  OwnedCounter messages;           // every data message, any symbol
  OwnedCounter undecodable;        // messages that did not decode as a tick
  OwnedCounter ticks;              // XAUUSD ticks (the judge counts crossed and non-positive ones)
  OwnedCounter millisecondStamps;  // stamped in milliseconds, not seconds
  OwnedCounter aheadStamps;        // stamped more than kLargestClockSkew ahead
  OwnedGauge lastReceivedAt;       // seconds since the epoch; the start until a tick came
  OwnedGauge lastStampedAt;        // the tick's own timestamp
  OwnedGauge skew;                 // stamp minus receipt, of the latest tick
  OwnedGauge bid;
  OwnedGauge ask;
  OwnedGauge spread;
  Histogram delay{kDelayBounds};
  Histogram gap{kGapBounds};
  // The feed thread's own: when the previous XAUUSD tick came.
  Clock::time_point previousTick{};
};

struct TickFileMetrics {
  std::atomic<bool> watched{false};  // --tick-root was given
  std::atomic<bool> readable{false};
  // Why not, at the latest look; with `missing`, whether the directory
  // itself is (a wrong --tick-root) rather than today's file.
  std::atomic<TickFileFailure> failure{TickFileFailure::missing};
  std::atomic<bool> directoryMissing{false};
  OwnedGauge sizeBytes;
  OwnedGauge ticks;
  OwnedGauge lastTickStampedAt;
  OwnedGauge lastReadAt;
};

struct ExporterMetrics {
  std::string backend;  // host:port, as the backend-info family names it; set before any thread
  FeedMetrics feed;
  QuoteMetrics quotes;
  TickFileMetrics tickFile;
  // For the status page and the log: the last hour's ticks and the latest
  // sessions.
  TickHistory tickHistory;
  SessionHistory sessions;
  QuoteQuality quality;
};

// The feed thread's updates.
// Before any thread starts: a freshness signal from the first scrape on.
void recordStart(QuoteMetrics& quotes, std::chrono::system_clock::time_point startedAt);
void recordAttempt(FeedMetrics& feed, AttemptOutcome outcome);
// An open feed's end; none when we closed it.
void recordDisconnect(FeedMetrics& feed, const FeedEnd& end);
void recordUndecodable(QuoteMetrics& quotes);
void recordOtherSymbol(QuoteMetrics& quotes);
// Counts the tick and has the quote judge weigh it.
void recordGold(ExporterMetrics& metrics, const MarketTick& tick,
                std::chrono::system_clock::time_point receivedAt, Clock::time_point receivedSteady);

}  // namespace quotecheck
