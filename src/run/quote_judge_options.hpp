// --frozen-after, --spread-ratio, --spike-mads and --quote-window: the quote
// judge's settings, taken and described alike by check_quotecheck and
// quotecheck_exporter.
#pragma once

#include "cli/command_line.hpp"
#include "run/quote_judge_settings.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace quotecheck {

// A frozen price is a matter of seconds to hours; a day is no longer one.
inline constexpr SecondsLimits kFrozenAfterLimits{1, 86400};

// A number an option takes, from `least` to `most`.
struct NumberLimits {
  double least = 0;
  double most = 0;
};

// Below 2 the spread's own bounce would count as a blowout.
inline constexpr NumberLimits kSpreadRatioLimits{2, 10000};
inline constexpr NumberLimits kSpikeMadsLimits{1, 1000};
// Enough quotes for a median, and few enough for one worked out per suspect.
inline constexpr NumberLimits kQuoteWindowLimits{10, 10000};

// Each option's value into `settings`: what follows the option's name in a
// usage error (" needs ..."), or empty when the value is sound.
std::string takeFrozenAfter(QuoteJudgeSettings& settings, std::string_view value);
std::string takeSpreadRatio(QuoteJudgeSettings& settings, std::string_view value);
std::string takeSpikeMads(QuoteJudgeSettings& settings, std::string_view value);
// Also sets the confirmation ticks to half the window, as the defaults have it.
std::string takeQuoteWindow(QuoteJudgeSettings& settings, std::string_view value);

// The four options' lines of a help text, with their limits and the
// defaults of QuoteJudgeSettings; each description starts at `column`.
std::string quoteJudgeOptionsHelp(std::size_t column);

}  // namespace quotecheck
