#include "exporter/exporter_options.hpp"

#include "cli/command_line.hpp"

#include <charconv>
#include <optional>
#include <string_view>

namespace quotecheck {

const char* const kExporterUsage =
    "Usage: quotecheck_exporter [-H host] [-p port] [--tick-root dir]\n"
    "       [--tick-file-interval seconds] [--web.listen-address address]\n"
    "       [--market-hours file|always] [--market-open-grace seconds] [-V] [-h]\n";

const char* const kExporterHelp =
    "Holds the trading backend's quote feed open (health check, login, feed) and\n"
    "serves what it sees as Prometheus metrics on /metrics. When the feed ends or\n"
    "cannot be opened it starts over from the health check, waiting 1 s, then\n"
    "about twice as long after each failure in a row, up to 30 s.\n"
    "\n"
    "Options:\n"
    " -H, --hostname HOST              backend host (default localhost)\n"
    " -p, --port PORT                  backend port (default 7999)\n"
    "     --tick-root DIR              the backend's root: the size, tick count and\n"
    "                                  latest tick of DIR/data/ticks/XAUUSD/<today>.json\n"
    "     --tick-file-interval SECONDS how often the tick file is read, 1 to 86400\n"
    "                                  (default 30)\n"
    "     --web.listen-address ADDRESS where /metrics is served: HOST:PORT, [IPv6]:PORT\n"
    "                                  or :PORT for every address (default 127.0.0.1:7990)\n"
    "     --market-hours FILE|always   when the market trades (default the XAUUSD week:\n"
    "                                  Sunday 18:00 to Friday 17:00 New York time,\n"
    "                                  paused 17:00 to 18:00 Monday to Thursday, closed\n"
    "                                  25 December and 1 January); always: it never\n"
    "                                  closes. Served as quotecheck_market_open,\n"
    "                                  quotecheck_market_quotes_expected and\n"
    "                                  quotecheck_market_next_change_timestamp_seconds\n"
    "     --market-open-grace SECONDS  after an open, how long quotes are not yet\n"
    "                                  expected, 0 to 86400 (default 300)\n"
    " -V, --version                    print the version and exit\n"
    " -h, --help                       print this help and exit\n"
    "\n"
    "Market hours file, a statement a line ('#' starts a comment): zone NAME (once;\n"
    "a zone database name or UTC), open DAY HH:MM DAY HH:MM (a weekly session in the\n"
    "zone's wall time; DAY Sun to Sat), closed YYYY-MM-DD or closed MM-DD (a whole\n"
    "day in the zone; MM-DD every year).\n"
    "\n"
    "Login: QUOTECHECK_ACCOUNT and QUOTECHECK_PASSWORD (default demo-user / tulipfox).\n"
    "Stops on SIGINT or SIGTERM. Exit status: 0 after a stop, 64 usage error, 1 when\n"
    "the listen address cannot be taken or the market hours' time zone cannot be\n"
    "loaded.\n";

namespace {

constexpr OptionSpec kOptions[] = {
    {'H', "hostname", true},
    {'p', "port", true},
    {0, "tick-root", true},
    {0, "tick-file-interval", true},
    {0, "web.listen-address", true},
    {0, "market-hours", true},
    {0, "market-open-grace", true},
    {'V', "version", false},
    {'h', "help", false},
};

std::string apply(ExporterOptionsParse& parse, const OptionSpec& spec, std::string_view value) {
  ExporterOptions& o = parse.options;
  const std::string name = "--" + std::string(spec.longName);
  if (spec.longName == "hostname") {
    auto host = hostOf(value);
    if (!host) return name + " needs a host name, an IPv4 address or an IPv6 literal";
    o.host = *host;
  } else if (spec.longName == "port") {
    auto port = wholeNumber<unsigned short>(value);
    if (!port || *port == 0) return name + " needs a port number from 1 to 65535";
    o.port = *port;
  } else if (spec.longName == "tick-root") {
    if (value.empty()) return name + " needs a directory";
    o.tickRoot = value;
  } else if (spec.longName == "tick-file-interval") {
    auto seconds = wholeNumber<int>(value);
    if (!seconds || *seconds < 1 || *seconds > 86400)
      return name + " needs whole seconds from 1 to 86400";
    o.tickFileInterval = std::chrono::seconds(*seconds);
  } else if (spec.longName == "web.listen-address") {
    ListenAddressParse address = parseListenAddress(value);
    if (!address.error.empty()) return name + ": " + address.error;
    o.listen = address.address;
  } else if (isMarketOption(spec.longName)) {
    return applyMarketOption(o.market, spec.longName, value);
  } else if (spec.longName == "version") {
    parse.action = ExporterAction::version;
  } else if (spec.longName == "help") {
    parse.action = ExporterAction::help;
  }
  return {};
}

}  // namespace

ExporterOptionsParse parseExporterOptions(int argc, const char* const* argv) {
  ExporterOptionsParse parse;
  std::string error = walkOptions(
      argc, argv, kOptions,
      [&](const OptionSpec& spec, std::string_view value) { return apply(parse, spec, value); });
  if (!error.empty()) {
    parse.action = ExporterAction::usageError;
    parse.error = std::move(error);
  }
  return parse;
}

}  // namespace quotecheck
