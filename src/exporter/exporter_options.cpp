#include "exporter/exporter_options.hpp"

#include "cli/command_line.hpp"

#include <string_view>

namespace quotecheck {

const char* const kExporterUsage =
    "Usage: quotecheck_exporter [-H host] [-p port] [--tick-root dir]\n"
    "       [--tick-file-interval seconds] [--web.listen-address address] [-V] [-h]\n";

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
    " -V, --version                    print the version and exit\n"
    " -h, --help                       print this help and exit\n"
    "\n"
    "Login: QUOTECHECK_ACCOUNT and QUOTECHECK_PASSWORD (default demo-user / tulipfox).\n"
    "Stops on SIGINT or SIGTERM. Exit status: 0 after a stop, 64 usage error, 1 when\n"
    "the listen address cannot be taken.\n";

namespace {

// Each option and what its value does; errors name the option, never its value.
constexpr Option<ExporterOptionsParse> kOptions[] = {
    {{'H', "hostname", true},
     [](ExporterOptionsParse& p, std::string_view v) { return takeHost(p.options.host, v); }},
    {{'p', "port", true},
     [](ExporterOptionsParse& p, std::string_view v) { return takePort(p.options.port, v); }},
    {{0, "tick-root", true},
     [](ExporterOptionsParse& p, std::string_view v) {
       return takePath(p.options.tickRoot, v, "directory");
     }},
    {{0, "tick-file-interval", true},
     [](ExporterOptionsParse& p, std::string_view v) -> std::string {
       auto seconds = wholeNumberIn(v, 1, 86400);
       if (!seconds) return " needs whole seconds from 1 to 86400";
       p.options.tickFileInterval = std::chrono::seconds(*seconds);
       return {};
     }},
    {{0, "web.listen-address", true},
     [](ExporterOptionsParse& p, std::string_view v) -> std::string {
       ListenAddressParse address = parseListenAddress(v);
       if (!address.error.empty()) return ": " + address.error;
       p.options.listen = address.address;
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
