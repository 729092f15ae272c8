// The seconds of the quote SLO: how long the market schedule expected quotes,
// and of that time how long an XAUUSD quote was good. Counted exactly, with
// no thread of its own: the account is brought up to a moment at each tick
// and each scrape, integrating piecewise, since the market's state changes
// only at the schedule's known moments and a quote's goodness only at ticks
// and five seconds after one. Every moment is passed in (seconds since the
// epoch): no clock is read here.
#pragma once

#include "market/market_clock.hpp"
#include "run/quote_judge.hpp"

#include <chrono>
#include <limits>

namespace quotecheck {

// A quote older than this (by its receipt) is no longer a good one.
inline constexpr double kGoodQuoteAgeSeconds = 5;

struct QuoteSeconds {
  double open = 0;  // quotes expected: the market open, past the grace
  double good = 0;  // of those, with a good quote
  // Good seconds while a jump awaits its verdict: added to `good` when it is
  // a level shift (no fault), dropped when it is an outlier.
  double held = 0;
  double countedTo = 0;  // the moment the account has reached
  bool started = false;
  // The market's state as last looked up, and until when it holds.
  bool quotesExpected = false;
  double stateUntil = -std::numeric_limits<double>::infinity();
  // The latest quote: good until this moment, and whether a jump is pending.
  double goodUntil = -std::numeric_limits<double>::infinity();
  bool jumpPending = false;
};

// The market's hours the account follows.
struct QuoteSecondsMarket {
  const MarketClock& clock;
  std::chrono::seconds grace;
};

// Counts the time from where the account stands to `now`; the first call
// only starts it there. A clock that steps back counts nothing until it
// passes the moment reached again.
void advanceQuoteSeconds(QuoteSeconds& account, const QuoteSecondsMarket& market, double now);

// An XAUUSD tick received at `received`, as the judge found it (`state`: the
// judge's standing after it): the account is first advanced to it, then the
// tick's quote counts from there. Good: not crossed, prices above zero and
// finite, not frozen, no jump pending on it; for kGoodQuoteAgeSeconds.
void countQuote(QuoteSeconds& account, const QuoteSecondsMarket& market, const QuoteSample& sample,
                const QuoteFindings& findings, const QuoteJudgeState& state);

}  // namespace quotecheck
