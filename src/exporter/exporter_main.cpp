// quotecheck_exporter: the quote feed held open and watched all the time,
// served as Prometheus metrics.
#include "base/clock_time.hpp"
#include "base/format.hpp"
#include "exporter/exporter.hpp"
#include "exporter/exporter_options.hpp"
#include "market/market_show.hpp"
#include "net/url_host.hpp"
#include "quotecheck_version.hpp"
#include "run/constants.hpp"

#include <openssl/crypto.h>
#include <signal.h>
#include <yaml.h>

#include <cstdio>
#include <ctime>

namespace {

using namespace quotecheck;

void note(std::string_view text) {
  // One write per line, so lines from two threads never mix.
  std::string line = rfc3339Time(std::chrono::system_clock::now()) + " quotecheck_exporter: ";
  line.append(text).append("\n");
  std::fwrite(line.data(), 1, line.size(), stderr);
}

int serve(const ExporterOptions& options) {
  // Blocked before any thread starts, so only sigwait below takes them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  ExporterConfig config;
  // quotecheck's own run, pointed at the chosen backend; the exporter takes
  // its stages, never its window or tick-file look.
  config.feed = fixedRunConfig(loginSettingsFromEnvironment());
  config.feed.host = options.host;
  config.feed.port = options.port;
  config.feed.tickFileUse = TickFileUse::none;
  config.feed.keepalive = options.keepalive;
  config.listen = options.listen;
  config.telemetryPath = options.telemetryPath;
  config.webConfigFile = options.webConfigFile;
  if (!options.backendRoot.empty()) config.tickDirectory = tickDirectory(options.backendRoot);
  config.tickFileInterval = options.tickFileInterval;
  config.note = note;
  // A schedule whose zone cannot be loaded starts nothing: the exporter could
  // not tell when quotes are expected.
  MarketClockLoad market = loadMarketClock(options.market.schedule);
  if (!market.clock) {
    note(market.error);
    return 1;
  }
  config.market = std::move(market.clock);
  config.marketOpenGrace = options.market.openGrace;
  config.historyLimit = options.historyLimit;
  config.judge = options.judge;
  ExporterStart start = startExporter(std::move(config));
  if (!start.error.empty()) {
    note(start.error);
    return 1;
  }
  const std::string host = options.listen.host.empty() ? "*" : urlHost(options.listen.host);
  note(formatText("%s serving %s on %s:%d%s, backend %s:%d", QUOTECHECK_VERSION,
                  options.telemetryPath, host, start.exporter.port,
                  start.exporter.tls ? " (TLS)" : "", options.host, options.port));
  note(formatText("%s, grace %d s after an open", marketScheduleText(options.market.schedule),
                  static_cast<int>(options.market.openGrace.count())));
  if (!market.note.empty()) note(market.note);
  int signal = 0;
  // Nothing is read again on SIGHUP: the options are fixed at the start, and
  // the web config file is read again when it or a file it names changes.
  while (sigwait(&stopSignals, &signal) == 0 && signal == SIGHUP)
    note("SIGHUP received; nothing to reload, still running");
  stopExporter(start.exporter,
               formatText("stopping on %s", signal == SIGINT ? "SIGINT" : "SIGTERM"));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const ExporterOptionsParse parse = parseExporterOptions(argc, argv);
  switch (parse.action) {
    case ExporterAction::help:
      std::printf("quotecheck_exporter %s\n%s\n%s", QUOTECHECK_VERSION, kExporterUsage,
                  exporterHelp().c_str());
      return 0;
    case ExporterAction::version:
      // The TLS and YAML libraries as they run: asked at run time, so the
      // host's in the Debian package and the copies a static program carries.
      std::printf("quotecheck_exporter %s\n%s\nlibyaml %s\n", QUOTECHECK_VERSION,
                  OpenSSL_version(OPENSSL_VERSION), yaml_get_version_string());
      return 0;
    case ExporterAction::usageError:
      std::fprintf(stderr, "quotecheck_exporter: %s\n%s", parse.error.c_str(), kExporterUsage);
      return 64;
    case ExporterAction::run:
      break;
  }
  if (parse.options.market.showChanges > 0) {
    const MarketHoursShow show =
        showMarketHours(parse.options.market,
                        std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()));
    if (!show.error.empty()) {
      note(show.error);
      return 1;
    }
    std::fwrite(show.text.data(), 1, show.text.size(), stdout);
    return 0;
  }
  return serve(parse.options);
}
