#include "exporter/exporter_options.hpp"

#include "base/format.hpp"
#include "cli/command_line.hpp"
#include "exporter/backoff.hpp"
#include "exporter/status_report.hpp"
#include "run/quote_judge_options.hpp"

#include <string_view>

namespace quotecheck {

const char* const kExporterUsage =
    "Usage: quotecheck_exporter [-H host] [-p port] [--tick-root dir]\n"
    "       [--tick-file-interval seconds] [--ping-interval seconds]\n"
    "       [--pong-timeout seconds] [--read-idle-limit seconds]\n"
    "       [--web.listen-address address] [--web.telemetry-path path]\n"
    "       [--web.config.file file] [--market-hours file|always]\n"
    "       [--market-open-grace seconds] [--market-hours-show[=N]]\n"
    "       [--frozen-after seconds] [--spread-ratio ratio] [--spike-mads k]\n"
    "       [--quote-window n] [--history.limit N] [-V] [-h]\n";

namespace {

constexpr SecondsLimits kTickFileIntervalLimits{1, 86400};
constexpr SecondsLimits kPingIntervalLimits{0, 3600};
constexpr SecondsLimits kPongTimeoutLimits{1, 3600};
constexpr SecondsLimits kReadIdleLimits{0, 86400};
constexpr std::size_t kLeastHistoryLimit = 1;
constexpr std::size_t kMostHistoryLimit = 10000;

// Whole seconds, as the help text shows a default.
long long wholeSeconds(std::chrono::milliseconds duration) {
  return std::chrono::duration_cast<std::chrono::seconds>(duration).count();
}

}  // namespace

std::string exporterHelp() {
  const ExporterOptions defaults;
  return formatText(
      "Holds the trading backend's quote feed open (health check, login, feed) and\n"
      "serves what it sees as Prometheus metrics on %s. When the feed ends or\n"
      "cannot be opened it starts over from the health check, waiting %d s, then\n"
      "about twice as long after each failure in a row, up to %d s.\n"
      "\n"
      "Options:\n"
      " -H, --hostname HOST              backend host (default %s)\n"
      " -p, --port PORT                  backend port (default %d)\n"
      "     --tick-root DIR              the backend's root: the size, tick count and\n"
      "                                  latest tick of DIR/data/ticks/XAUUSD/<today>.json\n"
      "     --tick-file-interval SECONDS how often the tick file is read, %d to %d\n"
      "                                  (default %d)\n"
      "     --ping-interval SECONDS      a ping after this long with nothing received,\n"
      "                                  %d to %d, 0 for none (default %d)\n"
      "     --pong-timeout SECONDS       the feed counts as down and is opened again\n"
      "                                  when a ping has no answer within this long,\n"
      "                                  %d to %d (default %d)\n"
      "     --read-idle-limit SECONDS    the same after this long with nothing at all\n"
      "                                  received, %d to %d, 0 for none (default %d)\n"
      "     --web.listen-address ADDRESS where %s is served: HOST:PORT, [IPv6]:PORT\n"
      "                                  or :PORT for every address (default %s:%d)\n"
      "     --web.telemetry-path PATH    where the metrics are served (default %s);\n"
      "                                  / is the status page, %s its JSON\n"
      "     --web.config.file FILE       TLS, client certificates and basic auth, in the\n"
      "                                  web configuration format of Prometheus exporters;\n"
      "                                  read again when it or a file it names changes\n"
      "     --market-hours FILE|always   when the market trades (default the XAUUSD\n"
      "                                  calendar of CME Globex metals: Sunday 18:00 to\n"
      "                                  Friday 17:00 New York time, paused 17:00 to\n"
      "                                  18:00, closed on Good Friday, Christmas and New\n"
      "                                  Year's Day, halted from 14:30 on other US\n"
      "                                  holidays, closing at 13:45 on Christmas Eve and\n"
      "                                  the day after Thanksgiving); always: it never\n"
      "                                  closes. Served as quotecheck_market_open,\n"
      "                                  quotecheck_market_quotes_expected and\n"
      "                                  quotecheck_market_next_change_timestamp_seconds;\n"
      "                                  each open and close is logged with its reason\n"
      "     --market-open-grace SECONDS  after an open, how long quotes are not yet\n"
      "                                  expected, %d to %d (default %d)\n"
      "     --market-hours-show[=N]      print the schedule's next N opens and closes\n"
      "                                  (default %d), each close with its reason, and\n"
      "                                  exit\n"
      "     --history.limit N            the latest feed sessions kept for the status\n"
      "                                  page and %s, and as many failures\n"
      "                                  besides, %d to %d (default %d)\n"
      "%s"
      " -V, --version                    print the version and exit\n"
      " -h, --help                       print this help and exit\n"
      "\n"
      "%s"
      "\n"
      "Login: QUOTECHECK_ACCOUNT and QUOTECHECK_PASSWORD (default %s / %s).\n"
      "Logs to standard error, each line stamped with the time (RFC 3339). Stops on\n"
      "SIGINT or SIGTERM; SIGHUP is logged and ignored. Exit status: 0 after a stop\n"
      "(or --market-hours-show), 64 usage error, 1 when the listen address cannot be\n"
      "taken, the web config file is refused or the market hours' time zone cannot be\n"
      "loaded.\n",
      defaults.telemetryPath, wholeSeconds(kFirstRetryWait), wholeSeconds(kLongestRetryWait),
      defaults.host, defaults.port, kTickFileIntervalLimits.least, kTickFileIntervalLimits.most,
      defaults.tickFileInterval.count(), kPingIntervalLimits.least, kPingIntervalLimits.most,
      wholeSeconds(defaults.keepalive.pingInterval), kPongTimeoutLimits.least,
      kPongTimeoutLimits.most, wholeSeconds(defaults.keepalive.pongTimeout), kReadIdleLimits.least,
      kReadIdleLimits.most, wholeSeconds(defaults.keepalive.idleLimit), defaults.telemetryPath,
      defaults.listen.host, defaults.listen.port, defaults.telemetryPath, kStatusJsonPath,
      kMarketOpenGraceLimits.least, kMarketOpenGraceLimits.most, defaults.market.openGrace.count(),
      kDefaultShownChanges, kStatusJsonPath, kLeastHistoryLimit, kMostHistoryLimit,
      defaults.historyLimit, quoteJudgeOptionsHelp(34), kMarketHoursFormatHelp, kDemoAccount,
      kDemoPassword);
}

namespace {

// Whole seconds within `limits`, into `into`; the error otherwise.
template <class Duration>
std::string takeSeconds(Duration& into, std::string_view value, SecondsLimits limits) {
  auto seconds = wholeSecondsWithin(value, limits);
  if (!seconds) return needsSecondsWithin(limits);
  into = std::chrono::seconds(*seconds);
  return {};
}

// Each option and what its value does; errors name the option, never its value.
constexpr Option<ExporterOptionsParse> kOptions[] = {
    {{'H', "hostname", true},
     [](ExporterOptionsParse& p, std::string_view v) { return takeHost(p.options.host, v); }},
    {{'p', "port", true},
     [](ExporterOptionsParse& p, std::string_view v) { return takePort(p.options.port, v); }},
    {{0, "tick-root", true},
     [](ExporterOptionsParse& p, std::string_view v) {
       return takePath(p.options.backendRoot, v, "directory");
     }},
    {{0, "tick-file-interval", true},
     [](ExporterOptionsParse& p, std::string_view v) {
       return takeSeconds(p.options.tickFileInterval, v, kTickFileIntervalLimits);
     }},
    {{0, "ping-interval", true},
     [](ExporterOptionsParse& p, std::string_view v) {
       return takeSeconds(p.options.keepalive.pingInterval, v, kPingIntervalLimits);
     }},
    {{0, "pong-timeout", true},
     [](ExporterOptionsParse& p, std::string_view v) {
       return takeSeconds(p.options.keepalive.pongTimeout, v, kPongTimeoutLimits);
     }},
    {{0, "read-idle-limit", true},
     [](ExporterOptionsParse& p, std::string_view v) {
       return takeSeconds(p.options.keepalive.idleLimit, v, kReadIdleLimits);
     }},
    {{0, "web.listen-address", true},
     [](ExporterOptionsParse& p, std::string_view v) -> std::string {
       ListenAddressParse address = parseListenAddress(v);
       if (!address.error.empty()) return ": " + address.error;
       p.options.listen = address.address;
       return {};
     }},
    {{0, "market-hours", true},
     [](ExporterOptionsParse& p, std::string_view v) {
       return takeMarketHours(p.options.market, v);
     }},
    {{0, "market-open-grace", true},
     [](ExporterOptionsParse& p, std::string_view v) {
       return takeMarketOpenGrace(p.options.market, v);
     }},
    {{0, "market-hours-show", false, true},
     [](ExporterOptionsParse& p, std::string_view v) {
       return takeMarketHoursShow(p.options.market, v);
     }},
    {{0, "frozen-after", true},
     [](ExporterOptionsParse& p, std::string_view v) {
       return takeFrozenAfter(p.options.judge, v);
     }},
    {{0, "spread-ratio", true},
     [](ExporterOptionsParse& p, std::string_view v) {
       return takeSpreadRatio(p.options.judge, v);
     }},
    {{0, "spike-mads", true},
     [](ExporterOptionsParse& p, std::string_view v) { return takeSpikeMads(p.options.judge, v); }},
    {{0, "quote-window", true},
     [](ExporterOptionsParse& p, std::string_view v) {
       return takeQuoteWindow(p.options.judge, v);
     }},
    {{0, "web.telemetry-path", true},
     [](ExporterOptionsParse& p, std::string_view v) -> std::string {
       // A path of its own: "/" and /api/status are the status's.
       if (v.size() < 2 || v.front() != '/' || v == kStatusJsonPath ||
           v.find_first_of("?# \t\r\n") != std::string_view::npos)
         return " needs a path starting with / other than / and /api/status, without ? or #";
       p.options.telemetryPath = v;
       return {};
     }},
    {{0, "web.config.file", true},
     [](ExporterOptionsParse& p, std::string_view v) {
       return takePath(p.options.webConfigFile, v, "file");
     }},
    {{0, "history.limit", true},
     [](ExporterOptionsParse& p, std::string_view v) -> std::string {
       const auto limit = wholeNumberIn(v, kLeastHistoryLimit, kMostHistoryLimit);
       if (!limit)
         return formatText(" needs a whole number from %d to %d", kLeastHistoryLimit,
                           kMostHistoryLimit);
       p.options.historyLimit = *limit;
       return {};
     }},
    {{'V', "version", false}, setsAction<ExporterOptionsParse, ExporterAction::version>},
    {{'h', "help", false}, setsAction<ExporterOptionsParse, ExporterAction::help>},
};

}  // namespace

ExporterOptionsParse parseExporterOptions(int argc, const char* const* argv) {
  return parseCommandLine<ExporterOptionsParse>(argc, argv, kOptions, ExporterAction::usageError);
}

}  // namespace quotecheck
