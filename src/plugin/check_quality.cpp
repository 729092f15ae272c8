#include "plugin/check_quality.hpp"

#include "base/format.hpp"
#include "plugin/output_text.hpp"

#include <cstdint>

namespace quotecheck {

namespace {

// A value against its ranges: the cause it makes, if any.
std::optional<Cause> againstRanges(double value, const std::optional<NagiosRange>& warning,
                                   const std::optional<NagiosRange>& critical,
                                   const std::string& what) {
  if (critical && rangeAlerts(*critical, value))
    return Cause{CheckStatus::critical, what + " (critical " + rangeCrossedText(*critical) + ")"};
  if (warning && rangeAlerts(*warning, value))
    return Cause{CheckStatus::warning, what + " (warning " + rangeCrossedText(*warning) + ")"};
  return std::nullopt;
}

// How long bid and ask stood still at the window's end, against its ranges;
// and a price that never moved in a window too short to show a freeze.
std::optional<Cause> judgeStillness(const WindowQuality& q, const CheckOptions& options) {
  const QuoteJudgeState& j = q.judge;
  if (j.ticks == 0) return std::nullopt;
  const std::string text =
      formatText("price unchanged for %s s", decimalText(j.unchangedSeconds, 1));
  if (auto cause = againstRanges(j.unchangedSeconds, options.frozenWarning,
                                 frozenCriticalRange(options), text))
    return cause;
  // The first tick counts as a change: a price that never moved after it
  // has stood still for the whole time the window watched it, which is all
  // the check can tell of it.
  const bool stillThroughout = j.ticks >= 2 && q.priceChanges == 1;
  if (!stillThroughout || j.unchangedSeconds >= options.judge.frozenAfterSeconds)
    return std::nullopt;
  return Cause{options.shortWindowStatus,
               formatText("price unchanged over all %d XAUUSD ticks (%s s): window too short to "
                          "judge a freeze (frozen after %s s)",
                          j.ticks, decimalText(j.unchangedSeconds, 1),
                          decimalText(options.judge.frozenAfterSeconds))};
}

std::optional<Cause> judgeSpread(const WindowQuality& q, const CheckOptions& options) {
  if (!q.judge.spreadRatio) return std::nullopt;
  return againstRanges(
      *q.judge.spreadRatio, spreadWarningRange(options), options.spreadCritical,
      formatText("spread %s times its reference", decimalText(*q.judge.spreadRatio, 1)));
}

// Each finding the judge counts that is a fault, with its status.
struct CountedFault {
  std::uint64_t QuoteJudgeState::*count;
  CheckStatus status;
  const char* words;  // after the count
};

constexpr CountedFault kCountedFaults[] = {
    {&QuoteJudgeState::crossed, CheckStatus::critical, "crossed quotes (ask below bid)"},
    {&QuoteJudgeState::nonPositive, CheckStatus::critical, "ticks priced at zero or below"},
    {&QuoteJudgeState::outliers, CheckStatus::warning, "price outliers"},
    {&QuoteJudgeState::earlierStamps, CheckStatus::warning,
     "ticks stamped earlier than the tick before"},
    {&QuoteJudgeState::duplicates, CheckStatus::warning, "ticks repeating the tick before"},
};

void addSeconds(std::string& perfdata, std::string_view label, double seconds,
                const std::string& warning, const std::string& critical) {
  perfdata += formatText(" %s=%ss;%s;%s;0;", label, decimalText(seconds, 6), warning, critical);
}

std::string rangeText(const std::optional<NagiosRange>& range) {
  return range ? range->text : std::string();
}

}  // namespace

void judgeQuality(const WindowQuality& quality, const CheckOptions& options, bool quotesExpected,
                  Findings& findings) {
  std::vector<Cause> causes;
  if (auto cause = judgeStillness(quality, options)) causes.push_back(std::move(*cause));
  if (auto cause = judgeSpread(quality, options)) causes.push_back(std::move(*cause));
  for (const CountedFault& fault : kCountedFaults) {
    const std::uint64_t count = quality.judge.*fault.count;
    if (count > 0) causes.push_back({fault.status, formatText("%d %s", count, fault.words)});
  }
  // Faults only while quotes are expected, like silence; an OK verdict is
  // only said.
  for (Cause& cause : causes) {
    if (quotesExpected && cause.status != CheckStatus::ok) {
      findings.causes.push_back(std::move(cause));
    } else {
      findings.context.push_back(std::move(cause.text));
    }
  }
  if (quality.judge.levelShifts > 0)
    findings.context.push_back(formatText("%d level shifts", quality.judge.levelShifts));
  if (quality.judge.jumpPending) findings.context.push_back("a price jump awaiting its verdict");
}

std::string qualityPerfdata(const WindowQuality& quality, const CheckOptions& options) {
  const QuoteJudgeState& j = quality.judge;
  std::string perfdata;
  // Nothing was judged without a tick.
  if (j.ticks == 0) return perfdata;
  addSeconds(perfdata, "price_unchanged", j.unchangedSeconds, rangeText(options.frozenWarning),
             frozenCriticalRange(options).text);
  if (j.spreadRatio)
    perfdata += formatText(" spread_ratio=%s;%s;%s;0;", decimalText(*j.spreadRatio, 6),
                           spreadWarningRange(options).text, rangeText(options.spreadCritical));
  const std::pair<const char*, std::uint64_t> counts[] = {
      {"blowouts", j.blowoutTicks},    {"outliers", j.outliers},
      {"level_shifts", j.levelShifts}, {"out_of_order", j.earlierStamps},
      {"duplicates", j.duplicates},    {"crossed", j.crossed},
      {"nonpositive", j.nonPositive}};
  for (auto [label, count] : counts) perfdata += formatText(" %s=%d;;;0;", label, count);
  return perfdata;
}

}  // namespace quotecheck
