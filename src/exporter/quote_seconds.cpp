#include "exporter/quote_seconds.hpp"

#include <algorithm>
#include <cmath>

namespace quotecheck {
namespace {

// Looked up again at least this often, whatever the schedule says of its
// next change.
constexpr double kLongestStateHold = 3600;

// The market's state at `at` and the moment it next changes: the end of the
// grace while within it, else the next open or close. The schedule's moments
// are whole seconds, so the state at `at` is the state at its second.
void lookUpMarket(QuoteSeconds& a, const QuoteSecondsMarket& market, double at) {
  const auto second = SysSeconds(std::chrono::seconds(static_cast<std::int64_t>(std::floor(at))));
  const MarketState state = marketStateAt(market.clock, second, market.grace);
  a.quotesExpected = state.quotesExpected;
  std::optional<SysSeconds> change =
      state.quotesExpectedFrom ? state.quotesExpectedFrom : state.nextChange;
  double until = at + kLongestStateHold;
  if (change) until = std::min(until, static_cast<double>(change->time_since_epoch().count()));
  // A change that is no later than `at` would hold the walk still.
  a.stateUntil = until > at ? until : std::floor(at) + 1;
}

}  // namespace

void advanceQuoteSeconds(QuoteSeconds& a, const QuoteSecondsMarket& market, double now) {
  if (!a.started) {
    a.started = true;
    a.countedTo = now;
    return;
  }
  double t = a.countedTo;
  while (t < now) {
    if (t >= a.stateUntil) lookUpMarket(a, market, t);
    const double end = std::min(now, a.stateUntil);
    if (a.quotesExpected) {
      a.open += end - t;
      const double goodEnd = std::min(end, a.goodUntil);
      if (goodEnd > t) (a.jumpPending ? a.held : a.good) += goodEnd - t;
    }
    t = end;
  }
  a.countedTo = std::max(a.countedTo, now);
}

void countQuote(QuoteSeconds& a, const QuoteSecondsMarket& market, const QuoteSample& sample,
                const QuoteFindings& f, const QuoteJudgeState& state) {
  advanceQuoteSeconds(a, market, sample.received);
  if (f.jumpVerdict == JumpVerdict::levelShift) a.good += a.held;
  if (f.jumpVerdict != JumpVerdict::none) a.held = 0;
  const bool sound =
      std::isfinite(sample.bid) && std::isfinite(sample.ask) && !f.crossed && !f.nonPositive;
  a.jumpPending = state.jumpPending;
  a.goodUntil = sound && !f.frozen ? sample.received + kGoodQuoteAgeSeconds
                                   : -std::numeric_limits<double>::infinity();
}

}  // namespace quotecheck
