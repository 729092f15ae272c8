#include "exporter/metrics_text.hpp"

#include "exporter/tick_file_watch.hpp"
#include "market/market_metrics.hpp"

#include "quotecheck_version.hpp"

namespace quotecheck {

namespace {

void histogram(Exposition& w, const MetricFamily& f, const Histogram& h) {
  const std::string_view name = f.name;
  w.family(f);
  std::uint64_t cumulative = 0;
  std::string bound;
  for (std::size_t i = 0; i < h.bounds.size(); ++i) {
    cumulative += h.counts[i].read();
    bound.clear();
    appendNumber(bound, h.bounds[i]);
    w.sample(name, "_bucket", static_cast<double>(cumulative), {{"le", bound}});
  }
  // The count is the +Inf bucket read here, so the two always agree.
  cumulative += h.counts[h.bounds.size()].read();
  w.sample(name, "_bucket", static_cast<double>(cumulative), {{"le", "+Inf"}});
  w.sample(name, "_sum", h.sum.read(), {});
  w.sample(name, "_count", static_cast<double>(cumulative), {});
}

void appendFeed(Exposition& w, const FeedMetrics& feed) {
  w.single(metric::kFeedUp, feed.up ? 1 : 0);
  constexpr std::string_view attempts = metric::kFeedAttempts.name;
  w.family(metric::kFeedAttempts);
  for (std::size_t i = 0; i < kAttemptOutcomeNames.size(); ++i)
    w.sample(attempts, static_cast<double>(feed.attempts[i].read()),
             {{"outcome", kAttemptOutcomeNames[i]}});
  constexpr std::string_view disconnects = metric::kFeedDisconnects.name;
  w.family(metric::kFeedDisconnects);
  for (std::size_t code = 0; code < kCloseCodes; ++code) {
    const std::uint64_t n = feed.closes[code].read();
    if (n > 0)
      w.sample(disconnects, static_cast<double>(n),
               {{"reason", feedEndCase(FeedEndCause::closeFrame).label},
                {"code", std::to_string(code)}});
  }
  for (const FeedEndCase& end : kFeedEndCases) {
    if (end.cause == FeedEndCause::closedByUs || end.cause == FeedEndCause::closeFrame) continue;
    w.sample(disconnects,
             static_cast<double>(feed.disconnects[static_cast<std::size_t>(end.cause)].read()),
             {{"reason", end.label}});
  }
  w.single(metric::kFeedRetryWait, feed.retryWaitSeconds.read());
}

void appendLastEnd(Exposition& w, const FeedMetrics& feed) {
  w.family(metric::kFeedLastEndInfo);
  const std::optional<LastEnd> end = readLastEnd(feed);
  if (!end) return;
  const std::string code = std::to_string(end->code);
  w.sample(metric::kFeedLastEndInfo.name, 1,
           {{"reason", end->reason->label}, {"code", code}, {"words", end->reason->words}});
}

void appendCounts(Exposition& w, const QuoteMetrics& q, const QuoteJudgeState& judged) {
  auto counter = [&](const MetricFamily& f, const OwnedCounter& value) {
    w.single(f, static_cast<double>(value.read()));
  };
  counter(metric::kFeedMessages, q.messages);
  counter(metric::kFeedUndecodable, q.undecodable);
  counter(metric::kXauusdTicks, q.ticks);
  w.single(metric::kCrossedQuotes, static_cast<double>(judged.crossed));
  w.single(metric::kNonpositivePrices, static_cast<double>(judged.nonPositive));
  constexpr std::string_view implausible = metric::kImplausibleStamps.name;
  w.family(metric::kImplausibleStamps);
  w.sample(implausible, static_cast<double>(q.millisecondStamps.read()),
           {{"kind", "milliseconds"}});
  w.sample(implausible, static_cast<double>(q.aheadStamps.read()), {{"kind", "ahead"}});
}

void appendTiming(Exposition& w, const QuoteMetrics& q) {
  histogram(w, metric::kTickDelay, q.delay);
  histogram(w, metric::kTickGap, q.gap);
  w.single(metric::kLastTickReceived, q.lastReceivedAt.read());
}

void appendLatest(Exposition& w, const QuoteMetrics& q) {
  const bool any = q.ticks.read() > 0;
  auto latest = [&](const MetricFamily& f, const OwnedGauge& g) {
    w.family(f);
    if (any) w.sample(f.name, g.read());
  };
  latest(metric::kLastTickStamp, q.lastStampedAt);
  latest(metric::kTickSkew, q.skew);
  latest(metric::kBid, q.bid);
  latest(metric::kAsk, q.ask);
  latest(metric::kSpread, q.spread);
}

// The judge's counters from the start; its gauges once a tick has given
// them a value.
void appendQuality(Exposition& w, const QuoteQualityView& quality) {
  const QuoteJudgeState& j = quality.judge;
  auto optional = [&](const MetricFamily& f, const std::optional<double>& value) {
    w.family(f);
    if (value) w.sample(f.name, *value);
  };
  optional(metric::kLastPriceChange, j.lastPriceChange);
  optional(metric::kPriceUnchanged,
           j.lastPriceChange ? std::optional<double>(j.unchangedSeconds) : std::nullopt);
  optional(metric::kSpreadRatio, j.spreadRatio);
  optional(metric::kReferenceSpread, j.referenceSpread);
  w.single(metric::kSpreadBlowoutTicks, static_cast<double>(j.blowoutTicks));
  w.family(metric::kPriceJumps);
  w.sample(metric::kPriceJumps.name, static_cast<double>(j.outliers), {{"outcome", "outlier"}});
  w.sample(metric::kPriceJumps.name, static_cast<double>(j.levelShifts),
           {{"outcome", "level_shift"}});
  w.single(metric::kPriceJumpPending, j.jumpPending ? 1 : 0);
  w.family(metric::kOutOfOrderTicks);
  w.sample(metric::kOutOfOrderTicks.name, static_cast<double>(j.earlierStamps),
           {{"kind", "earlier_stamp"}});
  w.sample(metric::kOutOfOrderTicks.name, static_cast<double>(j.duplicates),
           {{"kind", "duplicate"}});
  if (quality.marketOpenSeconds) w.single(metric::kMarketOpenSeconds, *quality.marketOpenSeconds);
  if (quality.goodQuoteSeconds) w.single(metric::kGoodQuoteSeconds, *quality.goodQuoteSeconds);
}

void appendTickFile(Exposition& w, const TickFileMetrics& f) {
  if (!f.watched) return;
  w.single(metric::kTickFileReadable, f.readable ? 1 : 0);
  // Why not, as the status JSON names it, from the one value the watch
  // writes last: one series, never a reason of one look beside another's.
  w.family(metric::kTickFileErrorInfo);
  const TickFileFailure failure = f.failure;
  if (failure != TickFileFailure::none)
    w.sample(metric::kTickFileErrorInfo.name, 1, {{"error", tickFileErrorName(failure)}});
  w.single(metric::kTickFileSize, f.sizeBytes.read());
  w.single(metric::kTickFileTicks, f.ticks.read());
  w.family(metric::kTickFileLastTickStamp);
  if (f.ticks.read() > 0) w.sample(metric::kTickFileLastTickStamp.name, f.lastTickStampedAt.read());
  w.single(metric::kTickFileLastRead, f.lastReadAt.read());
}

void appendProcess(Exposition& w, const ProcessStats& p) {
  auto optional = [&](const MetricFamily& f, const std::optional<double>& value) {
    if (value) w.single(f, *value);
  };
  optional(metric::kProcessCpu, p.cpuSeconds);
  optional(metric::kProcessResident, p.residentBytes);
  optional(metric::kProcessVirtual, p.virtualBytes);
  optional(metric::kProcessOpenFds, p.openFds);
  optional(metric::kProcessMaxFds, p.maxFds);
  optional(metric::kProcessStart, p.startTime);
}

}  // namespace

void appendMetricsText(std::string& out, const ExporterMetrics& metrics,
                       const ProcessStats& process, const std::optional<MarketState>& market,
                       const QuoteQualityView& quality) {
  Exposition w{out};
  w.family(metric::kBackendInfo);
  if (!metrics.backend.empty())
    w.sample(metric::kBackendInfo.name, 1, {{"backend", metrics.backend}});
  appendFeed(w, metrics.feed);
  appendLastEnd(w, metrics.feed);
  appendCounts(w, metrics.quotes, quality.judge);
  appendTiming(w, metrics.quotes);
  appendLatest(w, metrics.quotes);
  appendQuality(w, quality);
  appendTickFile(w, metrics.tickFile);
  if (market)
    appendMarketGauges(w, market->open, market->quotesExpected,
                       market->nextChange ? std::optional<double>(static_cast<double>(
                                                market->nextChange->time_since_epoch().count()))
                                          : std::nullopt);
  appendProcess(w, process);
  appendBuildInfo(w, "quotecheck_exporter", QUOTECHECK_VERSION);
}

}  // namespace quotecheck
