#include "plugin/check_options.hpp"

#include "base/format.hpp"
#include "cli/command_line.hpp"
#include "plugin/output_text.hpp"
#include "run/quote_judge_options.hpp"

#include <cctype>
#include <charconv>
#include <cmath>
#include <string_view>

namespace quotecheck {

const char* const kCheckUsage =
    "Usage: check_quotecheck [-H host] [-p port] [-W seconds] [-w range] [-c range]\n"
    "       [--age-warning seconds] [--age-critical seconds] [--tick-root dir]\n"
    "       [--prometheus-textfile path] [--market-hours file|always]\n"
    "       [--market-open-grace seconds] [--market-hours-show[=N]]\n"
    "       [--frozen-after seconds] [--spread-ratio ratio]\n"
    "       [--spike-mads k] [--quote-window n] [--frozen-warning range]\n"
    "       [--frozen-critical range] [--spread-warning range] [--spread-critical range]\n"
    "       [--short-window state] [-t seconds[:state]] [-v] [-V] [-h]\n";

// Where each option's description starts.
constexpr std::size_t kHelpColumn = 32;

std::string checkHelp() {
  const CheckOptions defaults;
  return formatText(
      "Checks whether live XAUUSD quotes reach clients through the trading backend:\n"
      "health endpoint, login, WebSocket quote feed, then the feed watched for a\n"
      "window. Prints one status line and exits 0 (OK), 1 (WARNING), 2 (CRITICAL)\n"
      "or 3 (UNKNOWN).\n"
      "\n"
      "Options:\n"
      " -H, --hostname HOST            backend host: a name, IPv4 or IPv6 address (default\n"
      "                                %s)\n"
      " -p, --port PORT                backend port (default %d)\n"
      " -W, --window SECONDS           how long the feed is watched, %d to %d (default %d)\n"
      " -w, --warning RANGE            warning range on the XAUUSD tick count (default none)\n"
      " -c, --critical RANGE           critical range on the XAUUSD tick count (default %s)\n"
      "     --age-warning SECONDS      warning when the latest tick is older than this\n"
      "     --age-critical SECONDS     critical when the latest tick is older than this\n"
      "     --tick-root DIR            the backend's root: when the feed fails or shows no\n"
      "                                tick, DIR/data/ticks/XAUUSD/<today>.json is read once\n"
      "     --prometheus-textfile PATH also write the result as Prometheus text, atomically\n"
      "     --market-hours FILE|always when the market trades (default the XAUUSD calendar\n"
      "                                of CME Globex metals: Sunday 18:00 to Friday 17:00\n"
      "                                New York time, paused 17:00 to 18:00, closed on Good\n"
      "                                Friday, Christmas and New Year's Day, halted from\n"
      "                                14:30 on other US holidays, closing at 13:45 on\n"
      "                                Christmas Eve and the day after Thanksgiving); while\n"
      "                                it is closed a silent feed or a stale tick is OK.\n"
      "                                always: it never closes\n"
      "     --market-open-grace SECONDS\n"
      "                                after an open, how long silence is still OK, %d to\n"
      "                                %d (default %d)\n"
      "     --market-hours-show[=N]    print the schedule's next N opens and closes\n"
      "                                (default %d), each close with its reason, and exit\n"
      " -t, --timeout SECONDS[:STATE]  the whole check's bound, %d to %d and more than the\n"
      "                                window (default the window plus %d); when it passes\n"
      "                                the status is STATE: ok, warning, critical or unknown\n"
      "                                (default %s)\n"
      " -v, --verbose                  after the status line, a line for each stage (what was\n"
      "                                asked, what came back, how long it took), then the\n"
      "                                window's figures and the quote judge's (long output)\n"
      " -V, --version                  print the version and exit\n"
      " -h, --help                     print this help and exit\n"
      "\n"
      "Quote quality: every XAUUSD tick of the window goes through the quote judge.\n"
      "%s"
      "     --frozen-warning RANGE     warning range on the seconds bid and ask have stood\n"
      "                                still at the window's end (default none)\n"
      "     --frozen-critical RANGE    critical range on them (default at or above\n"
      "                                --frozen-after: @%s:)\n"
      "     --spread-warning RANGE     warning range on the latest spread over its reference\n"
      "                                (default at or above --spread-ratio: @%s:)\n"
      "     --spread-critical RANGE    critical range on it (default none)\n"
      "     --short-window STATE       the status when bid and ask stood still over all of a\n"
      "                                window's ticks, for less than --frozen-after: too\n"
      "                                short to judge a freeze (default %s)\n"
      "Crossed quotes and prices of zero or below are critical; outliers, ticks stamped\n"
      "earlier than the one before and exact repeats are warnings. While quotes are not\n"
      "expected (see --market-hours) none of them counts.\n"
      "\n"
      "Ranges: N (alert outside 0..N), N: (below N), ~:N (above N), N:M (outside N..M),\n"
      "@N:M (inside N..M).\n"
      "\n"
      "%s"
      "\n"
      "Login: QUOTECHECK_ACCOUNT and QUOTECHECK_PASSWORD (default %s / %s;\n"
      "empty counts as not set).\n"
      "The whole check ends within its bound (-t), by default the window plus %d seconds.\n",
      defaults.host, defaults.port, kWindowLimits.least, kWindowLimits.most, defaults.windowSeconds,
      kDefaultTickCritical, kMarketOpenGraceLimits.least, kMarketOpenGraceLimits.most,
      defaults.market.openGrace.count(), kDefaultShownChanges, kTimeoutLimits.least,
      kTimeoutLimits.most, kDefaultTimeoutBeyondWindow, statusWord(defaults.timeoutStatus),
      quoteJudgeOptionsHelp(kHelpColumn), decimalText(defaults.judge.frozenAfterSeconds),
      decimalText(defaults.judge.spreadRatio), statusWord(defaults.shortWindowStatus),
      kMarketHoursFormatHelp, kDemoAccount, kDemoPassword, kDefaultTimeoutBeyondWindow);
}

namespace {

std::optional<double> seconds(std::string_view text) {
  auto value = wholeNumber<double>(text);
  if (!value || !std::isfinite(*value) || *value < 0) return std::nullopt;
  return value;
}

// "ok", "warning", "critical" or "unknown" in any case, or 0 to 3.
std::optional<CheckStatus> stateNamed(std::string_view text) {
  std::string lower;
  for (char c : text)
    lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  for (CheckStatus state : kAllStatuses)
    if (lower == statusWord(state) || lower == std::to_string(static_cast<int>(state)))
      return state;
  return std::nullopt;
}

std::string takeRange(NagiosRange& range, std::string_view value) {
  RangeParse parse = parseNagiosRange(value);
  if (!parse.error.empty()) return " needs a range: N, N:, ~:N, N:M or @N:M";
  range = std::move(parse.range);
  return {};
}

// A row's apply for a range that is unset until given.
template <std::optional<NagiosRange> CheckOptions::*range>
std::string takeRangeOption(OptionsParse& parse, std::string_view value) {
  NagiosRange taken;
  std::string problem = takeRange(taken, value);
  if (problem.empty()) parse.options.*range = std::move(taken);
  return problem;
}

std::string takeAge(std::optional<double>& limit, std::string_view value) {
  limit = seconds(value);
  if (!limit) return " needs a number of seconds, 0 or more";
  return {};
}

std::string takeTimeout(CheckOptions& o, std::string_view value) {
  const auto colon = value.find(':');
  auto seconds = wholeSecondsWithin(value.substr(0, colon), kTimeoutLimits);
  if (!seconds) return needsSecondsWithin(kTimeoutLimits) + ", optionally :STATE";
  if (colon != std::string_view::npos) {
    auto state = stateNamed(value.substr(colon + 1));
    if (!state) return ": the state after ':' is ok, warning, critical or unknown";
    o.timeoutStatus = *state;
  }
  o.timeoutSeconds = *seconds;
  return {};
}

// Each option and what its value does. Errors name the option, never its
// value: the status line is stored and mailed, and a value given to the
// wrong option may be a password.
constexpr Option<OptionsParse> kOptions[] = {
    {{'H', "hostname", true},
     [](OptionsParse& p, std::string_view v) { return takeHost(p.options.host, v); }},
    {{'p', "port", true},
     [](OptionsParse& p, std::string_view v) { return takePort(p.options.port, v); }},
    {{'W', "window", true},
     [](OptionsParse& p, std::string_view v) -> std::string {
       auto window = wholeSecondsWithin(v, kWindowLimits);
       if (!window) return needsSecondsWithin(kWindowLimits);
       p.options.windowSeconds = *window;
       return {};
     }},
    {{'w', "warning", true},
     [](OptionsParse& p, std::string_view v) {
       NagiosRange range;
       std::string problem = takeRange(range, v);
       if (problem.empty()) p.options.tickWarning = std::move(range);
       return problem;
     }},
    {{'c', "critical", true},
     [](OptionsParse& p, std::string_view v) { return takeRange(p.options.tickCritical, v); }},
    {{0, "age-warning", true},
     [](OptionsParse& p, std::string_view v) { return takeAge(p.options.ageWarning, v); }},
    {{0, "age-critical", true},
     [](OptionsParse& p, std::string_view v) { return takeAge(p.options.ageCritical, v); }},
    {{0, "tick-root", true},
     [](OptionsParse& p, std::string_view v) {
       return takePath(p.options.backendRoot, v, "directory");
     }},
    {{0, "prometheus-textfile", true},
     [](OptionsParse& p, std::string_view v) {
       return takePath(p.options.prometheusTextfile, v, "file path");
     }},
    {{0, "market-hours", true},
     [](OptionsParse& p, std::string_view v) { return takeMarketHours(p.options.market, v); }},
    {{0, "market-open-grace", true},
     [](OptionsParse& p, std::string_view v) { return takeMarketOpenGrace(p.options.market, v); }},
    {{0, "market-hours-show", false, true},
     [](OptionsParse& p, std::string_view v) { return takeMarketHoursShow(p.options.market, v); }},
    {{0, "frozen-after", true},
     [](OptionsParse& p, std::string_view v) { return takeFrozenAfter(p.options.judge, v); }},
    {{0, "spread-ratio", true},
     [](OptionsParse& p, std::string_view v) { return takeSpreadRatio(p.options.judge, v); }},
    {{0, "spike-mads", true},
     [](OptionsParse& p, std::string_view v) { return takeSpikeMads(p.options.judge, v); }},
    {{0, "quote-window", true},
     [](OptionsParse& p, std::string_view v) { return takeQuoteWindow(p.options.judge, v); }},
    {{0, "frozen-warning", true}, takeRangeOption<&CheckOptions::frozenWarning>},
    {{0, "frozen-critical", true}, takeRangeOption<&CheckOptions::frozenCritical>},
    {{0, "spread-warning", true}, takeRangeOption<&CheckOptions::spreadWarning>},
    {{0, "spread-critical", true}, takeRangeOption<&CheckOptions::spreadCritical>},
    {{0, "short-window", true},
     [](OptionsParse& p, std::string_view v) -> std::string {
       auto state = stateNamed(v);
       if (!state) return " needs a state: ok, warning, critical or unknown";
       p.options.shortWindowStatus = *state;
       return {};
     }},
    {{'t', "timeout", true},
     [](OptionsParse& p, std::string_view v) { return takeTimeout(p.options, v); }},
    {{'v', "verbose", false},
     [](OptionsParse& p, std::string_view) -> std::string {
       p.options.verbose = true;
       return {};
     }},
    {{'V', "version", false}, setsAction<OptionsParse, OptionsAction::version>},
    {{'h', "help", false}, setsAction<OptionsParse, OptionsAction::help>},
};

}  // namespace

int checkTimeoutSeconds(const CheckOptions& options) {
  return options.timeoutSeconds.value_or(options.windowSeconds + kDefaultTimeoutBeyondWindow);
}

// "@40:": alert at or above `least`.
NagiosRange atOrAbove(double least) {
  return parseNagiosRange("@" + decimalText(least) + ":").range;
}

NagiosRange frozenCriticalRange(const CheckOptions& options) {
  return options.frozenCritical.value_or(atOrAbove(options.judge.frozenAfterSeconds));
}

NagiosRange spreadWarningRange(const CheckOptions& options) {
  return options.spreadWarning.value_or(atOrAbove(options.judge.spreadRatio));
}

OptionsParse parseCheckOptions(int argc, const char* const* argv) {
  OptionsParse parse =
      parseCommandLine<OptionsParse>(argc, argv, kOptions, OptionsAction::usageError);
  // The window opens only after the health check, the login and the feed's
  // handshake: a bound no longer than the window would cut every run in it.
  if (parse.action == OptionsAction::check && parse.options.timeoutSeconds &&
      *parse.options.timeoutSeconds <= parse.options.windowSeconds) {
    parse.action = OptionsAction::usageError;
    parse.error = "--timeout must be longer than --window: the connection stages come first";
  }
  return parse;
}

}  // namespace quotecheck
