// What one scrape of quotecheck_exporter costs the server's thread: the
// process figures read from /proc and the whole text made, with histograms and
// close codes filled as a busy feed leaves them.
#include <benchmark/benchmark.h>

#include "exporter/metrics_text.hpp"

#include <chrono>

namespace {

using namespace quotecheck;

void fill(ExporterMetrics& metrics) {
  MarketTick tick{"quote", "XAUUSD", 2650.45, 2650.95, 0.5, 1765771200, "LMAX"};
  const auto received = std::chrono::system_clock::from_time_t(1765771200);
  auto steady = std::chrono::steady_clock::now();
  for (int i = 0; i < 100000; ++i) {
    steady += std::chrono::milliseconds(i % 700);
    recordGold(metrics, tick, received + std::chrono::milliseconds(i % 4000), steady);
  }
  recordAttempt(metrics.feed, AttemptOutcome::opened);
  recordDisconnect(metrics.feed, {FeedEndCause::closeFrame, 1001, "going away"});
  recordDisconnect(metrics.feed, {FeedEndCause::readError, 0, "dropped"});
  metrics.tickFile.watched = true;
}

void BM_MetricsText(benchmark::State& state) {
  static ExporterMetrics metrics;
  fill(metrics);
  std::string text;
  for (auto _ : state) {
    text.clear();
    appendMetricsText(text, metrics, readProcessStats());
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_MetricsText);

void BM_MetricsTextWithoutProc(benchmark::State& state) {
  static ExporterMetrics metrics;
  fill(metrics);
  const ProcessStats process = readProcessStats();
  std::string text;
  for (auto _ : state) {
    text.clear();
    appendMetricsText(text, metrics, process);
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK(BM_MetricsTextWithoutProc);

}  // namespace
