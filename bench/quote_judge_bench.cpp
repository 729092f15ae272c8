// The quote judge's cost per XAUUSD tick, and the rolling window's alone,
// with the heap allocations each makes (counted by replacing the global
// operator new): none once built. Then the judge as quotecheck_exporter's
// feed thread runs it, with the quote SLO's seconds and the lock a scrape
// shares, and the seconds' account alone.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "base/rolling_window.hpp"
#include "exporter/quote_quality.hpp"
#include "quote_engine.hpp"
#include "run/quote_judge.hpp"
#define QUOTECHECK_DEFINE_ALLOCATION_COUNTER
#include "support/allocation_count.hpp"

namespace quotecheck {
namespace {

struct Quote {
  double bid, ask;
};

// A walk of the mid-quote in cents with a spread of 30 to 60 cents, as the
// bundled backend makes it; with `spikeEvery`, every such tick 10% high.
std::vector<Quote> walk(std::size_t count, std::size_t spikeEvery) {
  std::mt19937_64 random(3);
  std::normal_distribution<double> move(0, 0.25);
  std::uniform_int_distribution<int> spread(30, 60);
  std::vector<Quote> quotes;
  double mid = 2650;
  for (std::size_t i = 0; i < count; ++i) {
    mid += move(random);
    double s = spread(random) / 100.0;
    double bid = std::round((mid - s / 2) * 100) / 100;
    if (spikeEvery && i % spikeEvery == spikeEvery - 1) bid *= 1.1;
    quotes.push_back({bid, bid + s});
  }
  return quotes;
}

// The bundled backend's flood (quotecheck-backend --flood): bids jumping
// about within 10 USD, spreads of 35 to 60 cents. About a tick in four moves
// more than 10 reference spreads: a candidate suspect.
std::vector<Quote> flood(std::size_t count) {
  std::vector<Quote> quotes;
  for (std::uint64_t i = 0; i < count; ++i) {
    const MarketTick tick = backend::floodQuote(i, 0);
    quotes.push_back({tick.Bid, tick.Ask});
  }
  return quotes;
}

// Ticks four a second on the receipt clock; the sequence repeats, so the
// judge sees a level shift where it wraps around.
void judgeTicks(benchmark::State& state, const std::vector<Quote>& quotes) {
  QuoteJudge judge;
  double received = 1.8e9;
  std::size_t i = 0;
  long before = test::heapAllocations.load();
  for (auto _ : state) {
    const Quote& q = quotes[i++ & (quotes.size() - 1)];
    received += 0.25;
    QuoteFindings f =
        judgeQuote(judge, {q.bid, q.ask, "Kestrel", static_cast<std::int64_t>(received), received});
    benchmark::DoNotOptimize(f);
  }
  state.counters["allocs"] = benchmark::Counter(double(test::heapAllocations.load() - before),
                                                benchmark::Counter::kAvgIterations);
  state.counters["outliers"] = double(judge.state.outliers);
}

void BM_QuoteJudgeWalk(benchmark::State& state) {
  judgeTicks(state, walk(1 << 16, 0));
}
BENCHMARK(BM_QuoteJudgeWalk);

void BM_QuoteJudgeSpikeEvery20(benchmark::State& state) {
  judgeTicks(state, walk(1 << 16, 20));
}
BENCHMARK(BM_QuoteJudgeSpikeEvery20);

void BM_QuoteJudgeFlood(benchmark::State& state) {
  judgeTicks(state, flood(1 << 16));
}
BENCHMARK(BM_QuoteJudgeFlood);

// One push into a full window and its median: the judge does two a tick.
void BM_RollingWindowPushAndMedian(benchmark::State& state) {
  RollingWindow window(static_cast<std::size_t>(state.range(0)));
  std::mt19937_64 random(5);
  std::uniform_real_distribution<double> value(2600, 2700);
  std::vector<double> values(4096);
  for (double& v : values) v = value(random);
  std::size_t i = 0;
  long before = test::heapAllocations.load();
  for (auto _ : state) {
    pushValue(window, values[i++ & 4095]);
    benchmark::DoNotOptimize(windowMedian(window));
  }
  state.counters["allocs"] = benchmark::Counter(double(test::heapAllocations.load() - before),
                                                benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RollingWindowPushAndMedian)->Arg(50)->Arg(1440);

MarketClock alwaysOpen() {
  return *loadMarketClock(marketScheduleFrom("always").schedule).clock;
}

// judgeGoldTick as the feed thread calls it, 10,000 ticks a second on the
// receipt clock, the market open.
void judgeGoldTicks(benchmark::State& state, const std::vector<Quote>& quotes) {
  std::vector<MarketTick> ticks;
  for (const Quote& q : quotes)
    ticks.push_back({"quote", "XAUUSD", q.bid, q.ask, q.ask - q.bid, 0, "Kestrel"});
  QuoteQuality quality;
  double received = 1.8e9;
  startQuoteQuality(quality, {}, alwaysOpen(), std::chrono::seconds(0), received);
  std::size_t i = 0;
  for (auto _ : state) {
    MarketTick tick = ticks[i++ & (ticks.size() - 1)];
    received += 1e-4;
    tick.Timestamp = static_cast<std::int64_t>(received);
    judgeGoldTick(quality, tick, received);
  }
  benchmark::DoNotOptimize(readQuoteQuality(quality, received));
}

void BM_QuoteQualityFlood(benchmark::State& state) {
  judgeGoldTicks(state, flood(1 << 16));
}
BENCHMARK(BM_QuoteQualityFlood);

void BM_QuoteQualityWalk(benchmark::State& state) {
  judgeGoldTicks(state, walk(1 << 16, 0));
}
BENCHMARK(BM_QuoteQualityWalk);

// countQuote alone on a moving price judged beforehand, four ticks a second:
// every tick good, following a good one.
void BM_CountQuoteMoving(benchmark::State& state) {
  const std::vector<Quote> quotes = walk(1 << 16, 0);
  QuoteJudge judge;
  struct Judged {
    QuoteSample sample;
    QuoteFindings findings;
    QuoteJudgeState after;
  };
  std::vector<Judged> judged;
  double at = 1.8e9;
  for (const Quote& q : quotes) {
    at += 0.25;
    const QuoteSample sample{q.bid, q.ask, "Kestrel", static_cast<std::int64_t>(at), at};
    const QuoteFindings findings = judgeQuote(judge, sample);
    judged.push_back({sample, findings, judge.state});
  }
  const MarketClock clock = alwaysOpen();
  const QuoteSecondsMarket market{clock, std::chrono::seconds(0)};
  QuoteSeconds account;
  advanceQuoteSeconds(account, market, at);
  const double lap = at - 1.8e9;
  std::size_t i = 0;
  double offset = lap;
  for (auto _ : state) {
    Judged j = judged[i & (judged.size() - 1)];
    if ((++i & (judged.size() - 1)) == 0) offset += lap;
    j.sample.received += offset;
    countQuote(account, market, j.sample, j.findings, j.after);
  }
  advanceQuoteSeconds(account, market, at + offset);
  benchmark::DoNotOptimize(account.good);
}
BENCHMARK(BM_CountQuoteMoving);

}  // namespace
}  // namespace quotecheck
