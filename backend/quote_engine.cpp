#include "quote_engine.hpp"

#include <array>
#include <cmath>
#include <limits>

namespace quotecheck::backend {
namespace {

constexpr std::array<const char*, 4> kProviders = {"Zorv2", "Kestrel", "Bluewater", "Harbor"};

double roundTo(double value, int decimals) {
  double scale = std::pow(10.0, decimals);
  return std::round(value * scale) / scale;
}

// Bids that are exactly one step apart may differ by a rounding error.
constexpr double kTolerance = 1e-9;

}  // namespace

std::vector<SymbolSpec> demoSymbols(double xauusdStep) {
  return {
      {"XAUUSD", 2650.00, 0.25, 0.30, 0.60, 2, xauusdStep},
      {"EURUSD", 1.08500, 0.00008, 0.00006, 0.00015, 5, 0.00005},
      {"GBPUSD", 1.27000, 0.00010, 0.00008, 0.00020, 5, 0.00005},
      {"USDJPY", 151.200, 0.010, 0.008, 0.020, 3, 0.005},
  };
}

QuoteEngine makeQuoteEngine(const QuoteEngineConfig& config) {
  QuoteEngine engine;
  engine.random.seed(config.seed != 0 ? config.seed : std::random_device{}());
  for (SymbolSpec spec : demoSymbols(config.xauusdStep)) {
    if (!config.xauusd && spec.symbol == "XAUUSD") continue;
    if (config.coarse) spec.step = std::numeric_limits<double>::max();
    QuoteWalk walk;
    walk.mid = spec.start;
    walk.lastPublishedBid = spec.start;  // the opening price is the first reference
    walk.spec = std::move(spec);
    engine.walks.push_back(std::move(walk));
  }
  return engine;
}

std::vector<MarketTick> nextQuotes(QuoteEngine& engine, std::int64_t timestamp) {
  std::vector<MarketTick> quotes;
  std::normal_distribution<double> move(0.0, 1.0);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::uniform_int_distribution<std::size_t> provider(0, kProviders.size() - 1);
  for (QuoteWalk& walk : engine.walks) {
    const SymbolSpec& spec = walk.spec;
    // A slight pull towards the start keeps a long-running demo near real prices.
    walk.mid += spec.volatility * move(engine.random) + 0.001 * (spec.start - walk.mid);
    double spread = roundTo(
        spec.minSpread + (spec.maxSpread - spec.minSpread) * unit(engine.random), spec.decimals);
    double bid = roundTo(walk.mid - spread / 2, spec.decimals);
    if (std::abs(bid - walk.lastPublishedBid) + kTolerance < spec.step) continue;
    walk.lastPublishedBid = bid;
    MarketTick tick;
    tick.Type = "quote";
    tick.Symbol = spec.symbol;
    tick.Bid = bid;
    tick.Ask = roundTo(bid + spread, spec.decimals);
    tick.Spread = spread;
    tick.Timestamp = timestamp;
    tick.LP = kProviders[provider(engine.random)];
    quotes.push_back(std::move(tick));
  }
  return quotes;
}

MarketTick floodQuote(std::uint64_t index, std::int64_t timestamp) {
  MarketTick tick;
  tick.Type = "quote";
  tick.Symbol = "XAUUSD";
  tick.Bid = 2650.00 + static_cast<double>((index * 7919) % 1000) / 100.0 - 5.0;
  tick.Spread = 0.35 + static_cast<double>(index % 26) / 100.0;
  tick.Ask = tick.Bid + tick.Spread;
  tick.Timestamp = timestamp;
  tick.LP = kProviders[index % kProviders.size()];
  return tick;
}

}  // namespace quotecheck::backend
