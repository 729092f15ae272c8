// What the price scenarios do to the market's XAUUSD quotes, by the seconds
// the market has run: a price that freezes, a spike every N ticks, a spread
// K times wider, stamps running backwards, and the realistic healthy day
// (quiet spells, pauses, a short widening, a jump that stays) that none of
// the quote judge's faults may be found in.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "json/market_tick.hpp"
#include "quote_engine.hpp"
#include "scenarios.hpp"

namespace quotecheck::backend {

struct PriceScriptConfig {
  Scenario scenario = Scenario::Normal;
  double frozenAfter = 0;        // FrozenAfter: seconds of a moving price first
  std::uint64_t spikeEvery = 0;  // SpikeEvery: every N-th XAUUSD tick is 10% high
  double spreadTimes = 1;        // SpreadTimes: how many times wider
  double spreadAfter = 0;        // SpreadTimes: seconds of the normal spread first
};

// The realistic day repeats every 10 minutes: 60 s in, a quiet spell of 25 s
// (the same bid and ask on every tick); at 150 s a pause of 6 s with no
// XAUUSD tick; at 240 s the spread three times wider for 10 s; at 300 s a
// jump of 0.6% that stays (up in one cycle, down in the next).
struct RealisticDay {
  static constexpr double kCycle = 600;
  static constexpr double kQuietFrom = 60, kQuietTo = 85;
  static constexpr double kPauseFrom = 150, kPauseTo = 156;
  static constexpr double kWideFrom = 240, kWideTo = 250;
  static constexpr double kWideTimes = 3;
  static constexpr double kJumpAt = 300;
  static constexpr double kJump = 0.006;
};

struct PriceScript {
  PriceScriptConfig config;
  std::uint64_t goldSent = 0;          // XAUUSD ticks given out
  std::optional<MarketTick> lastGold;  // the latest of them
  std::optional<std::int64_t> firstStamp;
  std::int64_t jumpedCycles = 0;  // realistic jumps made
  std::optional<double> heldMid;  // the walk's mid while a quiet spell holds it
  std::uint64_t repeats = 0;      // ticks of a standing price, for their providers
};

// One move of the market at `elapsed` seconds since it opened, its quotes
// stamped `stamp`: the walk's quotes with XAUUSD's shaped by the scenario.
std::vector<MarketTick> scriptedQuotes(PriceScript& script, QuoteEngine& engine, double elapsed,
                                       std::int64_t stamp);

// Whether the scenario is one of the price scenarios above (or realistic).
bool shapesPrices(Scenario scenario);

}  // namespace quotecheck::backend
