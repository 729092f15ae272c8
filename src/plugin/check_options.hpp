// check_quotecheck's command line.
#pragma once

#include "cli/command_line.hpp"
#include "market/market_options.hpp"
#include "plugin/check_status.hpp"
#include "plugin/nagios_range.hpp"
#include "run/constants.hpp"

#include <optional>
#include <string>

namespace quotecheck {

struct CheckOptions {
  std::string host{kBackendHost};
  unsigned short port = kBackendPort;
  int windowSeconds = 10;
  std::optional<NagiosRange> tickWarning;  // on the XAUUSD tick count
  NagiosRange tickCritical = parseNagiosRange("1:").range;
  std::optional<double> ageWarning;  // seconds, on the latest tick's age
  std::optional<double> ageCritical;
  std::string tickRoot;            // the backend's root; empty: no tick-file check
  std::string prometheusTextfile;  // empty: none written
  bool verbose = false;
  // The whole check's bound; none: the window plus kDefaultTimeoutBeyondWindow.
  std::optional<int> timeoutSeconds;
  CheckStatus timeoutStatus = CheckStatus::unknown;  // the status when the bound passes
  MarketOptions market;                              // when silence counts
};

// Room beyond the window by default: the default 10 s window then fits a
// 60-second monitoring timeout with room to spare.
constexpr int kDefaultTimeoutBeyondWindow = 20;

// The bound the options give, in whole seconds.
int checkTimeoutSeconds(const CheckOptions& options);

enum class OptionsAction { check, help, version, usageError };

using OptionsParse = CommandLineParse<CheckOptions, OptionsAction>;

OptionsParse parseCheckOptions(int argc, const char* const* argv);

// The usage synopsis and the full help text, the market hours file's format
// among it.
extern const char* const kCheckUsage;
extern const std::string kCheckHelp;

}  // namespace quotecheck
