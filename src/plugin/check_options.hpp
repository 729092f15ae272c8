// check_quotecheck's command line.
#pragma once

#include "cli/command_line.hpp"
#include "market/market_options.hpp"
#include "plugin/check_status.hpp"
#include "plugin/nagios_range.hpp"
#include "run/constants.hpp"
#include "run/quote_judge_settings.hpp"

#include <optional>
#include <string>

namespace quotecheck {

inline constexpr int kDefaultWindowSeconds = 10;
inline constexpr SecondsLimits kWindowLimits{1, 300};
// Critical without a tick.
inline constexpr std::string_view kDefaultTickCritical = "1:";
inline constexpr SecondsLimits kTimeoutLimits{1, 3600};

struct CheckOptions {
  std::string host{kBackendHost};
  unsigned short port = kBackendPort;
  int windowSeconds = kDefaultWindowSeconds;
  std::optional<NagiosRange> tickWarning;  // on the XAUUSD tick count
  NagiosRange tickCritical = parseNagiosRange(kDefaultTickCritical).range;
  std::optional<double> ageWarning;  // seconds, on the latest tick's age
  std::optional<double> ageCritical;
  std::string backendRoot;         // --tick-root; empty: no tick-file check
  std::string prometheusTextfile;  // empty: none written
  bool verbose = false;
  // The whole check's bound; none: the window plus kDefaultTimeoutBeyondWindow.
  std::optional<int> timeoutSeconds;
  CheckStatus timeoutStatus = CheckStatus::unknown;  // the status when the bound passes
  MarketOptions market;                              // when silence counts
  QuoteJudgeSettings judge;                          // what the quote judge takes for a fault
  // On the seconds bid and ask have stood still at the window's end; none:
  // critical at or above the judge's frozen-after (frozenCriticalRange).
  std::optional<NagiosRange> frozenWarning;
  std::optional<NagiosRange> frozenCritical;
  // On the latest spread against its reference; none: warning at or above
  // the judge's blowout ratio (spreadWarningRange).
  std::optional<NagiosRange> spreadWarning;
  std::optional<NagiosRange> spreadCritical;
  // The status when the price stood still through a whole window too short
  // to tell a quiet spell from a freeze.
  CheckStatus shortWindowStatus = CheckStatus::warning;
};

// The ranges the options give, the defaults taken from the judge's settings:
// "@40:" (at or above 40) for a price frozen after 40 s, "@50:" for a
// blowout at 50 times the reference spread.
NagiosRange frozenCriticalRange(const CheckOptions& options);
NagiosRange spreadWarningRange(const CheckOptions& options);

// Room beyond the window by default: the default 10 s window then fits a
// 60-second monitoring timeout with room to spare.
constexpr int kDefaultTimeoutBeyondWindow = 20;

// The bound the options give, in whole seconds.
int checkTimeoutSeconds(const CheckOptions& options);

enum class OptionsAction { check, help, version, usageError };

using OptionsParse = CommandLineParse<CheckOptions, OptionsAction>;

OptionsParse parseCheckOptions(int argc, const char* const* argv);

// The usage synopsis, and the full help text with the defaults above.
extern const char* const kCheckUsage;
std::string checkHelp();

}  // namespace quotecheck
