// The quote judge as the exporter runs it, with the quote SLO's seconds: the
// feed thread judges each XAUUSD tick and counts its seconds, a scrape brings
// the seconds up to its moment and copies the lot, each under the one lock.
// The judge belongs to the market, not to a feed session: it carries on
// across reconnections.
#pragma once

#include "exporter/quote_seconds.hpp"
#include "json/market_tick.hpp"
#include "market/market_clock.hpp"
#include "run/quote_judge.hpp"

#include <chrono>
#include <mutex>
#include <optional>

namespace quotecheck {

struct QuoteQuality {
  std::mutex lock;
  QuoteJudge judge;
  QuoteSeconds seconds;
  // The market's hours the seconds follow; none: no seconds are counted.
  std::optional<MarketClock> market;
  std::chrono::seconds grace = kDefaultMarketOpenGrace;
};

// What a scrape or a page shows: plain values, copied under the lock.
struct QuoteQualityView {
  QuoteJudgeState judge;
  // Seconds quotes were expected, and of them with a good quote; none
  // without a market schedule.
  std::optional<double> marketOpenSeconds;
  std::optional<double> goodQuoteSeconds;
};

// Before any thread starts: the judge's settings, the market's hours, and
// the moment (seconds since the epoch) the seconds are counted from.
void startQuoteQuality(QuoteQuality& quality, const QuoteJudgeSettings& settings,
                       std::optional<MarketClock> market, std::chrono::seconds grace,
                       double startedAt);

// An XAUUSD tick received at `received` (seconds since the epoch).
void judgeGoldTick(QuoteQuality& quality, const MarketTick& tick, double received);

// The standing at `now`: the seconds counted up to it.
QuoteQualityView readQuoteQuality(QuoteQuality& quality, double now);

}  // namespace quotecheck
