// The quote judge's cost per XAUUSD tick, and the rolling window's alone,
// with the heap allocations each makes (counted by replacing the global
// operator new): none once built.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "base/rolling_window.hpp"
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

// Ticks four a second on the receipt clock; the sequence repeats, so the
// judge sees a level shift where it wraps around.
void judgeTicks(benchmark::State& state, std::size_t spikeEvery) {
  const std::vector<Quote> quotes = walk(1 << 16, spikeEvery);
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
  judgeTicks(state, 0);
}
BENCHMARK(BM_QuoteJudgeWalk);

void BM_QuoteJudgeSpikeEvery20(benchmark::State& state) {
  judgeTicks(state, 20);
}
BENCHMARK(BM_QuoteJudgeSpikeEvery20);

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

}  // namespace
}  // namespace quotecheck
