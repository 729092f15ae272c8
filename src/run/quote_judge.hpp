// The quote judge: every XAUUSD tick weighed for a frozen price, a blown-out
// spread, a spike or a level shift, stamps out of order, an exact repeat, a
// crossed book and prices of zero or below. Pure logic: the caller passes
// each tick with its receipt time (any one clock, steady or system); no
// clock is read and nothing allocated after construction. A tick costs O(1);
// a median of the mid-quotes is worked out (O(n)) only for a tick that moves
// more than spikeMads reference spreads from the one before, the only kind
// that can be a suspect, and the reference's once a minute (O(log n)).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "base/rolling_window.hpp"
#include "base/value_ring.hpp"
#include "json/market_tick.hpp"
#include "run/quote_judge_settings.hpp"

namespace quotecheck {

struct QuoteSample {
  double bid = 0;
  double ask = 0;
  std::string_view lp;
  std::int64_t stamp = 0;  // the tick's own timestamp
  double received = 0;     // receipt time, seconds on the caller's clock
};

QuoteSample quoteSample(const MarketTick& tick, double received);

// How a suspect jump was judged, on the tick that settled it.
enum class JumpVerdict {
  none,
  outlier,     // the ticks came back near the old level: a fault
  levelShift,  // they stayed: the market moved, no fault
};

// What one tick showed.
struct QuoteFindings {
  bool priceChanged = false;  // bid or ask differs from the tick before (the first tick counts)
  double unchangedSeconds = 0;
  bool frozen = false;                // unchanged for at least frozenAfterSeconds
  std::optional<double> spreadRatio;  // none until the reference exists
  bool spreadBlowout = false;         // ratio at or above the threshold
  bool jumpSuspect = false;           // this tick opened a jump that awaits its verdict
  JumpVerdict jumpVerdict = JumpVerdict::none;
  bool earlierStamp = false;  // stamped earlier than the tick before
  bool duplicate = false;     // same stamp, bid, ask and LP as the tick before
  bool crossed = false;       // ask below bid
  bool nonPositive = false;   // bid or ask zero or below
};

// The judge's standing after the latest tick, and its counts by outcome.
struct QuoteJudgeState {
  std::uint64_t ticks = 0;
  std::optional<double> lastPriceChange;  // receipt time of the latest change
  double unchangedSeconds = 0;
  std::optional<double> referenceSpread;
  std::optional<double> spreadRatio;
  bool jumpPending = false;
  std::uint64_t blowoutTicks = 0;
  std::uint64_t outliers = 0;
  std::uint64_t levelShifts = 0;
  std::uint64_t earlierStamps = 0;
  std::uint64_t duplicates = 0;
  std::uint64_t crossed = 0;
  std::uint64_t nonPositive = 0;
};

struct QuoteJudge {
  explicit QuoteJudge(const QuoteJudgeSettings& settings = {});

  QuoteJudgeSettings settings;
  QuoteJudgeState state;

  // The tick before, for changes, order and repeats.
  bool hasPrevious = false;
  double previousBid = 0;
  double previousAsk = 0;
  std::int64_t previousStamp = 0;
  std::array<char, 48> previousLp{};  // its first bytes; a longer one is also hashed
  std::size_t previousLpSize = 0;
  std::size_t previousLpHash = 0;

  ValueRing mids;      // mid-quotes of the ticks taken in (no outliers)
  double lastMid = 0;  // the latest of them
  ValueRing spreads;   // spreads of the sound ticks, their median wanted once a minute
  // Per-minute samples of the spreads' median; the reference is their median.
  RollingWindow minuteSpreads;
  std::optional<std::int64_t> sampledMinute;
  std::size_t heldOutMinutes = 0;

  // The suspect jump awaiting its verdict: the level it left, and its ticks
  // so far (the suspect first), room for all of them reserved up front.
  double pendingLevel = 0;
  double pendingJump = 0;
  std::vector<double> pendingMids;
};

QuoteFindings judgeQuote(QuoteJudge& judge, const QuoteSample& sample);

}  // namespace quotecheck
