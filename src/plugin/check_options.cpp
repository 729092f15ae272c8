#include "plugin/check_options.hpp"

#include "cli/command_line.hpp"

#include <cctype>
#include <charconv>
#include <cmath>
#include <string_view>

namespace quotecheck {

const char* const kCheckUsage =
    "Usage: check_quotecheck [-H host] [-p port] [-W seconds] [-w range] [-c range]\n"
    "       [--age-warning seconds] [--age-critical seconds] [--tick-root dir]\n"
    "       [--prometheus-textfile path] [--market-hours file|always]\n"
    "       [--market-open-grace seconds] [-t seconds[:state]] [-v] [-V] [-h]\n";

const char* const kCheckHelp =
    "Checks whether live XAUUSD quotes reach clients through the trading backend:\n"
    "health endpoint, login, WebSocket quote feed, then the feed watched for a\n"
    "window. Prints one status line and exits 0 (OK), 1 (WARNING), 2 (CRITICAL)\n"
    "or 3 (UNKNOWN).\n"
    "\n"
    "Options:\n"
    " -H, --hostname HOST            backend host: a name, IPv4 or IPv6 address (default\n"
    "                                localhost)\n"
    " -p, --port PORT                backend port (default 7999)\n"
    " -W, --window SECONDS           how long the feed is watched, 1 to 300 (default 10)\n"
    " -w, --warning RANGE            warning range on the XAUUSD tick count (default none)\n"
    " -c, --critical RANGE           critical range on the XAUUSD tick count (default 1:)\n"
    "     --age-warning SECONDS      warning when the latest tick is older than this\n"
    "     --age-critical SECONDS     critical when the latest tick is older than this\n"
    "     --tick-root DIR            the backend's root: when the feed fails or shows no\n"
    "                                tick, DIR/data/ticks/XAUUSD/<today>.json is read once\n"
    "     --prometheus-textfile PATH also write the result as Prometheus text, atomically\n"
    "     --market-hours FILE|always when the market trades (default the XAUUSD week:\n"
    "                                Sunday 18:00 to Friday 17:00 New York time, paused\n"
    "                                17:00 to 18:00 Monday to Thursday, closed 25 December\n"
    "                                and 1 January); while it is closed a silent feed or a\n"
    "                                stale tick is OK. always: it never closes\n"
    "     --market-open-grace SECONDS\n"
    "                                after an open, how long silence is still OK, 0 to\n"
    "                                86400 (default 300)\n"
    " -t, --timeout SECONDS[:STATE]  the whole check's bound, 1 to 3600 (default the window\n"
    "                                plus 20); when it passes the status is STATE: ok,\n"
    "                                warning, critical or unknown (default unknown)\n"
    " -v, --verbose                  the staged report after the status line (long output)\n"
    " -V, --version                  print the version and exit\n"
    " -h, --help                     print this help and exit\n"
    "\n"
    "Ranges: N (alert outside 0..N), N: (below N), ~:N (above N), N:M (outside N..M),\n"
    "@N:M (inside N..M).\n"
    "\n"
    "Market hours file, a statement a line ('#' starts a comment): zone NAME (once;\n"
    "a zone database name or UTC), open DAY HH:MM DAY HH:MM (a weekly session in the\n"
    "zone's wall time; DAY Sun to Sat), closed YYYY-MM-DD or closed MM-DD (a whole\n"
    "day in the zone; MM-DD every year).\n"
    "\n"
    "Login: QUOTECHECK_ACCOUNT and QUOTECHECK_PASSWORD (default demo-user / tulipfox;\n"
    "empty counts as not set).\n"
    "The whole check ends within its bound (-t), by default the window plus 20 seconds.\n";

namespace {

constexpr OptionSpec kOptions[] = {
    {'H', "hostname", true},   {'p', "port", true},       {'W', "window", true},
    {'w', "warning", true},    {'c', "critical", true},   {0, "age-warning", true},
    {0, "age-critical", true}, {0, "tick-root", true},    {0, "prometheus-textfile", true},
    {'t', "timeout", true},    {'v', "verbose", false},   {'V', "version", false},
    {'h', "help", false},      {0, "market-hours", true}, {0, "market-open-grace", true},
};

std::optional<double> seconds(std::string_view text) {
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size() ||
      !std::isfinite(value) || value < 0)
    return std::nullopt;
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

// Applies one option; returns the error text, or empty. Error texts name the
// option, never its value: the status line is stored and mailed, and a value
// given to the wrong option may be a password.
std::string apply(OptionsParse& parse, const OptionSpec& spec, std::string_view value) {
  CheckOptions& o = parse.options;
  const std::string name = "--" + std::string(spec.longName);
  if (spec.longName == "hostname") {
    auto host = hostOf(value);
    if (!host) return name + " needs a host name, an IPv4 address or an IPv6 literal";
    o.host = *host;
  } else if (spec.longName == "port") {
    auto port = wholeNumber<unsigned short>(value);
    if (!port || *port == 0) return name + " needs a port number from 1 to 65535";
    o.port = *port;
  } else if (spec.longName == "window") {
    auto window = wholeNumber<int>(value);
    if (!window || *window < 1 || *window > 300) return name + " needs whole seconds from 1 to 300";
    o.windowSeconds = *window;
  } else if (spec.longName == "warning" || spec.longName == "critical") {
    RangeParse range = parseNagiosRange(value);
    if (!range.error.empty()) return name + " needs a range: N, N:, ~:N, N:M or @N:M";
    if (spec.longName == "warning") {
      o.tickWarning = std::move(range.range);
    } else {
      o.tickCritical = std::move(range.range);
    }
  } else if (spec.longName == "age-warning" || spec.longName == "age-critical") {
    auto limit = seconds(value);
    if (!limit) return name + " needs a number of seconds, 0 or more";
    (spec.longName == "age-warning" ? o.ageWarning : o.ageCritical) = *limit;
  } else if (spec.longName == "tick-root") {
    if (value.empty()) return name + " needs a directory";
    o.tickRoot = value;
  } else if (spec.longName == "prometheus-textfile") {
    if (value.empty()) return name + " needs a file path";
    o.prometheusTextfile = value;
  } else if (spec.longName == "timeout") {
    const auto colon = value.find(':');
    auto seconds = wholeNumber<int>(value.substr(0, colon));
    if (!seconds || *seconds < 1 || *seconds > 3600)
      return name + " needs whole seconds from 1 to 3600, optionally :STATE";
    if (colon != std::string_view::npos) {
      auto state = stateNamed(value.substr(colon + 1));
      if (!state) return name + ": the state after ':' is ok, warning, critical or unknown";
      o.timeoutStatus = *state;
    }
    o.timeoutSeconds = *seconds;
  } else if (isMarketOption(spec.longName)) {
    return applyMarketOption(o.market, spec.longName, value);
  } else if (spec.longName == "verbose") {
    o.verbose = true;
  } else if (spec.longName == "version") {
    parse.action = OptionsAction::version;
  } else if (spec.longName == "help") {
    parse.action = OptionsAction::help;
  }
  return {};
}

}  // namespace

int checkTimeoutSeconds(const CheckOptions& options) {
  return options.timeoutSeconds.value_or(options.windowSeconds + kDefaultTimeoutBeyondWindow);
}

OptionsParse parseCheckOptions(int argc, const char* const* argv) {
  OptionsParse parse;
  std::string error = walkOptions(
      argc, argv, kOptions,
      [&](const OptionSpec& spec, std::string_view value) { return apply(parse, spec, value); });
  if (!error.empty()) {
    parse.action = OptionsAction::usageError;
    parse.error = std::move(error);
  }
  return parse;
}

}  // namespace quotecheck
