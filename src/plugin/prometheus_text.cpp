#include "plugin/prometheus_text.hpp"

#include "market/market_metrics.hpp"

#include "base/exposition.hpp"
#include "base/small_file.hpp"
#include "plugin/output_text.hpp"
#include "quotecheck_version.hpp"

#include <charconv>
#include <cmath>

namespace quotecheck {

namespace {

double epochSeconds(std::chrono::system_clock::time_point when) {
  return std::chrono::duration<double>(when.time_since_epoch()).count();
}

constexpr std::string_view kStageNames[] = {"health", "login", "connect"};

// What the check concluded.
void appendVerdict(Exposition& out, const RunRecord& record, const CheckResult& result) {
  out.single(metric::kUp, record.health.ok ? 1 : 0);
  out.single(metric::kSuccess, result.status == CheckStatus::ok ? 1 : 0);
  out.family(metric::kState);
  for (CheckStatus state : kAllStatuses)
    out.sample(metric::kState.name, state == result.status, {{"state", statusWord(state)}});
  out.single(metric::kStatus, static_cast<int>(result.status));
}

// What the feed showed during the window.
void appendFeed(Exposition& out, const RunRecord& record, const CheckResult& result) {
  out.single(metric::kXauusdTicks, static_cast<double>(record.tickCount));
  out.single(metric::kFeedMessages, static_cast<double>(record.feedMessages));
  out.single(metric::kWindow, record.windowLength.count());
  out.family(metric::kLastTickAge);
  if (result.latestTickAge) out.sample(metric::kLastTickAge.name, *result.latestTickAge);
  out.family(metric::kLastTickStamp);
  if (record.latestTick)
    out.sample(metric::kLastTickStamp.name, static_cast<double>(record.latestTick->Timestamp));
  out.family(metric::kMaxTickGap);
  if (record.longestTickGap) out.sample(metric::kMaxTickGap.name, record.longestTickGap->count());
}

// How each stage went.
void appendStages(Exposition& out, const RunRecord& record) {
  const StageRecord* stages[] = {&record.health, &record.login, &record.connect};
  const std::string_view duration = metric::kStageDuration.name;
  out.family(metric::kStageDuration);
  for (int i = 0; i < 3; ++i)
    if (stages[i]->attempted)
      out.sample(duration, stages[i]->duration.count(), {{"stage", kStageNames[i]}});
  if (record.firstTickDelay)
    out.sample(duration, record.firstTickDelay->count(), {{"stage", "first_tick"}});
  const std::string_view ok = metric::kStageOk.name;
  out.family(metric::kStageOk);
  for (int i = 0; i < 3; ++i) out.sample(ok, stages[i]->ok, {{"stage", kStageNames[i]}});
  out.sample(ok, record.tickCount > 0 ? 1 : 0, {{"stage", "first_tick"}});
}

// What the quote judge found over the window; counters only when a window
// ran, gauges only when measured.
void appendQuality(Exposition& out, const RunRecord& record) {
  const WindowQuality* quality = record.quality ? &*record.quality : nullptr;
  const QuoteJudgeState* j = quality ? &quality->judge : nullptr;
  const bool ticked = j && j->ticks > 0;
  out.family(metric::kLastPriceChange);
  if (ticked && j->lastPriceChange) out.sample(metric::kLastPriceChange.name, *j->lastPriceChange);
  out.family(metric::kPriceUnchanged);
  if (ticked) out.sample(metric::kPriceUnchanged.name, j->unchangedSeconds);
  out.family(metric::kSpreadRatio);
  if (j && j->spreadRatio) out.sample(metric::kSpreadRatio.name, *j->spreadRatio);
  out.family(metric::kReferenceSpread);
  if (j && j->referenceSpread) out.sample(metric::kReferenceSpread.name, *j->referenceSpread);
  out.family(metric::kPriceJumpPending);
  if (j) out.sample(metric::kPriceJumpPending.name, j->jumpPending ? 1 : 0);
  const auto counter = [&](const MetricFamily& f, std::uint64_t count) {
    out.family(f);
    if (j) out.sample(f.name, static_cast<double>(count));
  };
  counter(metric::kSpreadBlowoutTicks, j ? j->blowoutTicks : 0);
  counter(metric::kCrossedQuotes, j ? j->crossed : 0);
  counter(metric::kNonpositivePrices, j ? j->nonPositive : 0);
  // A family of two counts told apart by one label.
  const auto pair = [&](const MetricFamily& f, const char* label, const char* first,
                        std::uint64_t firstCount, const char* second, std::uint64_t secondCount) {
    out.family(f);
    if (!j) return;
    out.sample(f.name, static_cast<double>(firstCount), {{label, first}});
    out.sample(f.name, static_cast<double>(secondCount), {{label, second}});
  };
  pair(metric::kPriceJumps, "outcome", "outlier", j ? j->outliers : 0, "level_shift",
       j ? j->levelShifts : 0);
  pair(metric::kOutOfOrderTicks, "kind", "earlier_stamp", j ? j->earlierStamps : 0, "duplicate",
       j ? j->duplicates : 0);
}

void appendTickFile(Exposition& out, const RunRecord& record) {
  out.family(metric::kTickFileTicks);
  out.family(metric::kTickFileLastTickStamp);
  if (!record.tickFile || record.tickFile->failure != TickFileFailure::none) return;
  out.sample(metric::kTickFileTicks.name, static_cast<double>(record.tickFile->tickCount));
  if (record.tickFile->tickCount > 0)
    out.sample(metric::kTickFileLastTickStamp.name,
               static_cast<double>(record.tickFile->latest.Timestamp));
}

// When the check ran and last succeeded.
void appendRunTimes(Exposition& out, const MetricsContext& context, bool ok) {
  out.single(metric::kRunDuration, context.runDuration.count());
  out.single(metric::kLastRun, epochSeconds(context.runEnd));
  out.family(metric::kLastSuccess);
  if (ok) {
    out.sample(metric::kLastSuccess.name, epochSeconds(context.runEnd));
  } else if (context.previousLastSuccess) {
    out.sample(metric::kLastSuccess.name, *context.previousLastSuccess);
  }
}

}  // namespace

std::string prometheusText(const RunRecord& record, const CheckResult& result,
                           const MetricsContext& context) {
  std::string text;
  const Label backend[] = {{"backend", context.backend}};
  Exposition out{text, backend};
  appendVerdict(out, record, result);
  appendFeed(out, record, result);
  appendStages(out, record);
  appendQuality(out, record);
  appendTickFile(out, record);
  appendMarketGauges(out, context.market.open, context.market.quotesExpected,
                     context.market.nextChange);
  appendRunTimes(out, context, result.status == CheckStatus::ok);
  appendBuildInfo(out, "check_quotecheck", QUOTECHECK_VERSION);
  return text;
}

std::optional<double> lastSuccessIn(const std::string& path, std::string_view backend) {
  // The file this program wrote: small. What could be read is searched,
  // and a file that cannot be opened holds no series.
  constexpr std::size_t kLargest = 1 << 20;
  const std::string text = readSmallFile(path, kLargest).text;

  // The series with exactly this run's labels, as this program writes them.
  std::string prefix = "\n";
  const Label labels[] = {{"backend", backend}};
  Exposition(prefix, labels).sample(metric::kLastSuccess.name, 0);
  prefix.resize(prefix.size() - 2);  // the value and its line feed: "0\n"
  const auto at = ("\n" + text).find(prefix);
  if (at == std::string::npos) return std::nullopt;
  const auto lineEnd = text.find('\n', at);
  const std::string_view line = std::string_view(text).substr(
      at, lineEnd == std::string::npos ? std::string::npos : lineEnd - at);
  const auto space = line.rfind(' ');
  if (space == std::string_view::npos) return std::nullopt;
  double value = 0;
  const char* first = line.data() + space + 1;
  const char* last = line.data() + line.size();
  auto [end, ec] = std::from_chars(first, last, value);
  if (ec != std::errc{} || end != last || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace quotecheck
