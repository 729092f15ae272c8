// quotecheck_exporter as a whole: the feed thread, the tick-file thread, the
// log's watch and the web server with the metrics and status pages, started
// and stopped together.
#pragma once

#include "exporter/exporter_defaults.hpp"
#include "exporter/exporter_metrics.hpp"
#include "exporter/feed_adapter.hpp"
#include "exporter/log_watch.hpp"
#include "exporter/session_history.hpp"
#include "market/market_clock.hpp"
#include "run/quote_judge_settings.hpp"
#include "web/http_server.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quotecheck {

struct ExporterConfig {
  RunConfig feed;  // the backend, the login and the limits of each exchange
  ListenAddress listen{std::string(kExporterListenHost), kExporterPort};
  ServerLimits limits;
  std::string telemetryPath{kDefaultTelemetryPath};
  std::string webConfigFile;  // empty: plain HTTP, no authentication
  std::string tickDirectory;  // holds YYYY-MM-DD.json; empty: no tick-file metrics
  std::chrono::milliseconds tickFileInterval = kTickFileInterval;
  // The share of each wait between feed passes really waited: the schedule,
  // the gauge and the notes stay as they are. Below 1 only in tests, which
  // follow many passes without waiting for them.
  double retryWaitScale = 1;
  // The market's state is worked out at each scrape; none: no market metrics.
  std::optional<MarketClock> market;
  std::chrono::seconds marketOpenGrace = kDefaultMarketOpenGrace;
  // What the quote judge takes for a fault in each XAUUSD tick.
  QuoteJudgeSettings judge;
  // The latest sessions kept, and as many failures besides (--history.limit).
  std::size_t historyLimit = kDefaultHistoryLimit;
  // The silence, the summary and the status page's minutes: tests shorten
  // them.
  LogWatchSettings watch;
  // Refused web logins are told at once, then once a window with a count.
  std::chrono::milliseconds loginRefusalWindow = kLoginRefusalWindow;
  // The log: each feed pass that ended and each failure, the market's opens
  // and closes, silences, the tick file, summaries, refused web logins;
  // never the token or the password.
  std::function<void(std::string_view)> note;
};

struct ExporterState;

struct Exporter {
  std::shared_ptr<ExporterState> state;
  unsigned short port = 0;  // where the metrics are served
  bool tls = false;
};

struct ExporterStart {
  Exporter exporter;
  std::string error;  // such as the listen address being in use
};

ExporterStart startExporter(ExporterConfig config);

// The metrics as a scrape would see them.
const ExporterMetrics& exporterMetrics(const Exporter& exporter);

// Stops every part that writes to the log first, so that nothing about the
// feed follows; then notes `farewell` (when not empty), closes the feed,
// stops the server and joins every thread.
void stopExporter(Exporter& exporter, std::string_view farewell = {});

}  // namespace quotecheck
