#include "price_script.hpp"

#include <array>
#include <cmath>

namespace quotecheck::backend {
namespace {

constexpr std::array<const char*, 4> kRepeatProviders = {"Zorv2", "Kestrel", "Bluewater", "Harbor"};
constexpr double kSpike = 0.10;  // how far off a spike is

double cents(double value) {
  return std::round(value * 100) / 100;
}

QuoteWalk* goldWalk(QuoteEngine& engine) {
  for (QuoteWalk& walk : engine.walks)
    if (walk.spec.symbol == "XAUUSD") return &walk;
  return nullptr;
}

// The latest XAUUSD quote again, newly stamped, from the providers by turns
// and never the one before: no tick repeats the one before it exactly.
MarketTick repeated(PriceScript& script, std::int64_t stamp) {
  MarketTick tick = *script.lastGold;
  tick.Timestamp = stamp;
  do {
    tick.LP = kRepeatProviders[script.repeats++ % kRepeatProviders.size()];
  } while (tick.LP == script.lastGold->LP);
  return tick;
}

MarketTick widened(MarketTick tick, double times) {
  double mid = (tick.Bid + tick.Ask) / 2;
  double spread = cents(tick.Spread * times);
  tick.Bid = cents(mid - spread / 2);
  tick.Ask = cents(tick.Bid + spread);
  tick.Spread = spread;
  return tick;
}

MarketTick spiked(MarketTick tick) {
  tick.Bid = cents(tick.Bid * (1 + kSpike));
  tick.Ask = cents(tick.Bid + tick.Spread);
  return tick;
}

// Before the walk moves: the realistic day's jump, and its quiet spell
// holding the walk where it stood.
void beforeMove(PriceScript& script, QuoteEngine& engine, double elapsed) {
  QuoteWalk* gold = goldWalk(engine);
  if (!gold || script.config.scenario != Scenario::Realistic) return;
  using Day = RealisticDay;
  auto cycle = static_cast<std::int64_t>(elapsed / Day::kCycle);
  double inCycle = elapsed - static_cast<double>(cycle) * Day::kCycle;
  if (inCycle >= Day::kJumpAt && script.jumpedCycles <= cycle) {
    // Up in one cycle, down in the next: the walk stays near real prices.
    double factor = script.jumpedCycles % 2 == 0 ? 1 + Day::kJump : 1 / (1 + Day::kJump);
    gold->mid *= factor;
    gold->spec.start *= factor;  // the walk's pull goes with it: the jump stays
    script.jumpedCycles = cycle + 1;
  }
}

// What goes out for XAUUSD at this move, given what the walk let through.
std::optional<MarketTick> shapeGold(PriceScript& script, QuoteEngine& engine, double elapsed,
                                    std::optional<MarketTick> walked, std::int64_t stamp) {
  const PriceScriptConfig& c = script.config;
  std::optional<MarketTick> out = std::move(walked);
  switch (c.scenario) {
    case Scenario::FrozenAfter:
      if (elapsed >= c.frozenAfter && script.lastGold) out = repeated(script, stamp);
      break;
    case Scenario::SpikeEvery:
      if (out && (script.goldSent + 1) % c.spikeEvery == 0) out = spiked(*out);
      break;
    case Scenario::SpreadTimes:
      if (out && elapsed >= c.spreadAfter) out = widened(*out, c.spreadTimes);
      break;
    case Scenario::StampsBackwards:
      if (out) out->Timestamp = 2 * *script.firstStamp - stamp;
      break;
    case Scenario::Realistic: {
      using Day = RealisticDay;
      double inCycle = std::fmod(elapsed, Day::kCycle);
      QuoteWalk* gold = goldWalk(engine);
      if (inCycle >= Day::kQuietFrom && inCycle < Day::kQuietTo && script.lastGold) {
        if (!script.heldMid) script.heldMid = gold->mid;
        gold->mid = *script.heldMid;
        out = repeated(script, stamp);
        break;
      }
      script.heldMid.reset();
      if (inCycle >= Day::kPauseFrom && inCycle < Day::kPauseTo) return std::nullopt;
      if (out && inCycle >= Day::kWideFrom && inCycle < Day::kWideTo)
        out = widened(*out, Day::kWideTimes);
      break;
    }
    default:
      break;
  }
  return out;
}

}  // namespace

bool shapesPrices(Scenario scenario) {
  switch (scenario) {
    case Scenario::FrozenAfter:
    case Scenario::SpikeEvery:
    case Scenario::SpreadTimes:
    case Scenario::StampsBackwards:
    case Scenario::Realistic:
      return true;
    default:
      return false;
  }
}

std::vector<MarketTick> scriptedQuotes(PriceScript& script, QuoteEngine& engine, double elapsed,
                                       std::int64_t stamp) {
  if (!script.firstStamp) script.firstStamp = stamp;
  beforeMove(script, engine, elapsed);
  std::vector<MarketTick> quotes = nextQuotes(engine, stamp);
  if (!shapesPrices(script.config.scenario)) return quotes;
  std::optional<MarketTick> walked;
  std::vector<MarketTick> out;
  for (MarketTick& tick : quotes) {
    if (tick.Symbol == "XAUUSD")
      walked = std::move(tick);
    else
      out.push_back(std::move(tick));
  }
  if (std::optional<MarketTick> gold =
          shapeGold(script, engine, elapsed, std::move(walked), stamp)) {
    script.lastGold = *gold;
    ++script.goldSent;
    out.insert(out.begin(), std::move(*gold));
  }
  return out;
}

}  // namespace quotecheck::backend
