// The demo backend's market: a random walk per symbol with a realistic spread
// and liquidity-provider names, throttled so that a quote goes out only when
// its bid moved by at least the symbol's step since the last one that went out.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "json/market_tick.hpp"

namespace quotecheck::backend {

struct SymbolSpec {
  std::string symbol;
  double start = 0;       // first mid price
  double volatility = 0;  // standard deviation of one move of the mid price
  double minSpread = 0;
  double maxSpread = 0;
  int decimals = 2;  // price precision
  double step = 0;   // throttle: least bid move that gets published
};

struct QuoteEngineConfig {
  double xauusdStep = 0.10;  // the throttle step of XAUUSD, in dollars
  bool xauusd = true;        // false: other symbols only
  bool coarse = false;       // a step so large that nothing passes
  std::uint64_t seed = 0;    // 0: a random seed
};

struct QuoteWalk {
  SymbolSpec spec;
  double mid = 0;
  double lastPublishedBid = 0;  // the throttle's reference
};

struct QuoteEngine {
  std::mt19937_64 random;
  std::vector<QuoteWalk> walks;
};

// The symbols of the demo market, XAUUSD first.
std::vector<SymbolSpec> demoSymbols(double xauusdStep);

QuoteEngine makeQuoteEngine(const QuoteEngineConfig& config);

// Moves every symbol once and returns the quotes that pass the throttle,
// stamped with `timestamp` (seconds since the epoch).
std::vector<MarketTick> nextQuotes(QuoteEngine& engine, std::int64_t timestamp);

// A quote of the flood: cheap to make, the bid wandering by cents.
MarketTick floodQuote(std::uint64_t index, std::int64_t timestamp);

}  // namespace quotecheck::backend
