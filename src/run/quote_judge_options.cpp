#include "run/quote_judge_options.hpp"

#include "base/format.hpp"

#include <optional>
#include <vector>

namespace quotecheck {
namespace {

std::string numberText(double value) {
  return formatText("%v", value);
}

std::string needsNumberWithin(NumberLimits limits, std::string_view what) {
  return " needs " + std::string(what) + " from " + numberText(limits.least) + " to " +
         numberText(limits.most);
}

std::optional<double> numberWithin(std::string_view text, NumberLimits limits) {
  return wholeNumberIn(text, limits.least, limits.most);
}

// One option's lines: its name and value, then the description from
// `column`, a line of it beside the name when there is room, else below.
void appendOption(std::string& out, std::string_view name, std::size_t column,
                  const std::vector<std::string>& lines) {
  std::string head = "     " + std::string(name);
  out += head;
  std::size_t first = 0;
  if (head.size() + 1 <= column) {
    out.append(column - head.size(), ' ').append(lines[0]).append("\n");
    first = 1;
  } else {
    out += "\n";
  }
  for (std::size_t i = first; i < lines.size(); ++i)
    out.append(column, ' ').append(lines[i]).append("\n");
}

}  // namespace

std::string takeFrozenAfter(QuoteJudgeSettings& settings, std::string_view value) {
  std::optional<int> seconds = wholeSecondsWithin(value, kFrozenAfterLimits);
  if (!seconds) return needsSecondsWithin(kFrozenAfterLimits);
  settings.frozenAfterSeconds = *seconds;
  return {};
}

std::string takeSpreadRatio(QuoteJudgeSettings& settings, std::string_view value) {
  std::optional<double> ratio = numberWithin(value, kSpreadRatioLimits);
  if (!ratio) return needsNumberWithin(kSpreadRatioLimits, "a ratio");
  settings.spreadRatio = *ratio;
  return {};
}

std::string takeSpikeMads(QuoteJudgeSettings& settings, std::string_view value) {
  std::optional<double> mads = numberWithin(value, kSpikeMadsLimits);
  if (!mads) return needsNumberWithin(kSpikeMadsLimits, "a number");
  settings.spikeMads = *mads;
  return {};
}

std::string takeQuoteWindow(QuoteJudgeSettings& settings, std::string_view value) {
  std::optional<std::size_t> ticks =
      wholeNumberIn<std::size_t>(value, static_cast<std::size_t>(kQuoteWindowLimits.least),
                                 static_cast<std::size_t>(kQuoteWindowLimits.most));
  if (!ticks) return needsNumberWithin(kQuoteWindowLimits, "whole ticks");
  settings.quoteWindow = *ticks;
  settings.confirmTicks = *ticks / 2;
  return {};
}

std::string quoteJudgeOptionsHelp(std::size_t column) {
  const QuoteJudgeSettings d;
  const NumberLimits frozen{static_cast<double>(kFrozenAfterLimits.least),
                            static_cast<double>(kFrozenAfterLimits.most)};
  auto range = [](NumberLimits limits, double byDefault) {
    return formatText("%v to %v (default %v)", limits.least, limits.most, byDefault);
  };
  std::string out;
  appendOption(out, "--frozen-after SECONDS", column,
               {"bid and ask standing still this long while", "ticks keep coming: a frozen price,",
                range(frozen, d.frozenAfterSeconds)});
  appendOption(out, "--spread-ratio RATIO", column,
               {"a spread this many times the reference (the", "day's median) is a blowout,",
                range(kSpreadRatioLimits, d.spreadRatio)});
  appendOption(
      out, "--spike-mads K", column,
      {"a mid-quote more than K median absolute", "deviations from the window's median is a",
       "suspect jump, " + range(kSpikeMadsLimits, d.spikeMads)});
  appendOption(
      out, "--quote-window N", column,
      {"XAUUSD ticks in the rolling windows; a jump", "that stays N/2 ticks is a level shift,",
       range(kQuoteWindowLimits, static_cast<double>(d.quoteWindow))});
  return out;
}

}  // namespace quotecheck
