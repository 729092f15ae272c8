#include "exporter/exporter.hpp"

#include "base/clock_time.hpp"
#include "base/epoch_seconds.hpp"
#include "exporter/feed_loop.hpp"
#include "exporter/log_watch.hpp"
#include "exporter/metrics_pages.hpp"
#include "exporter/metrics_text.hpp"
#include "exporter/process_stats.hpp"
#include "exporter/tick_file_watch.hpp"
#include "net/url_host.hpp"
#include "quotecheck_version.hpp"
#include "tickfiles/tick_files.hpp"

#include <ctime>
#include <thread>

namespace quotecheck {

struct ExporterState {
  ExporterConfig config;
  ExporterMetrics metrics;
  FeedLoopControl feedControl;
  TickFileWatch tickFileWatch;
  LogWatch logWatch;
  HttpServer server;
  std::thread feedThread;
  std::thread tickFileThread;
  std::thread watchThread;
};

namespace {

std::optional<MarketState> marketAt(const ExporterConfig& config,
                                    std::chrono::system_clock::time_point now) {
  if (!config.market) return std::nullopt;
  return marketStateAt(*config.market, std::chrono::floor<std::chrono::seconds>(now),
                       config.marketOpenGrace);
}

StatusReport gatherStatus(ExporterState& s) {
  StatusReport r;
  r.version = QUOTECHECK_VERSION;
  r.backend = s.metrics.backend;
  r.telemetryPath = s.config.telemetryPath;
  r.minuteLength = s.config.watch.minuteLength;
  r.silenceAfter = s.config.watch.silenceAfter;
  const TickHistoryView ticks = viewTickHistory(s.metrics.tickHistory);
  // Taken after the history, so that no tick is newer than the moment shown.
  const auto now = std::chrono::system_clock::now();
  r.now = epochSeconds(now);
  r.feed = viewSessions(s.metrics.sessions, r.now);
  r.latest = ticks.latest;
  r.minutes = minuteRows(ticks, r.minuteLength, minuteOf(r.now, r.minuteLength), r.now);
  if (std::optional<MarketState> state = marketAt(s.config, now)) {
    MarketStatus& m = r.market.emplace();
    m.open = state->open;
    m.quotesExpected = state->quotesExpected;
    if (state->nextChange)
      m.nextChange = static_cast<double>(state->nextChange->time_since_epoch().count());
    m.reason = state->reason;
    m.text = marketChangeText(*s.config.market, *state);
    m.graceText = marketStateText(*s.config.market, *state);
  }
  if (s.metrics.tickFile.watched) {
    const TickFileMetrics& f = s.metrics.tickFile;
    TickFileStatus& t = r.tickFile.emplace();
    t.path = tickFilePath(s.config.tickDirectory, localDate(static_cast<std::time_t>(r.now)));
    t.readable = f.readable;
    t.failure = f.failure;
    t.why = tickFileStateText(t.failure, f.directoryMissing, s.config.tickDirectory);
    t.ticks = f.ticks.read();
    if (t.readable && t.ticks > 0) t.lastTickStamp = f.lastTickStampedAt.read();
    t.lastRead = f.lastReadAt.read();
  }
  // The judge's standing at the page's moment (its seconds are counted up to
  // it, as a scrape does).
  const QuoteQualityView quality = readQuoteQuality(s.metrics.quality, r.now);
  if (quality.judge.ticks > 0)
    r.quality = {quality.judge, s.config.judge.frozenAfterSeconds, s.config.judge.spreadRatio};
  return r;
}

}  // namespace

ExporterStart startExporter(ExporterConfig config) {
  auto state = std::make_shared<ExporterState>();
  state->config = std::move(config);
  ExporterState* s = state.get();
  const auto started = std::chrono::system_clock::now();
  recordStart(s->metrics.quotes, started);
  s->metrics.backend = urlHost(s->config.feed.host) + ":" + std::to_string(s->config.feed.port);
  startQuoteQuality(s->metrics.quality, s->config.judge, s->config.market,
                    s->config.marketOpenGrace, epochSeconds(started));
  s->metrics.tickHistory.minuteLength = s->config.watch.minuteLength;
  s->metrics.tickHistory.longWait = s->config.watch.silenceAfter;
  startTickHistory(s->metrics.tickHistory, epochSeconds(started), Clock::now());
  s->metrics.sessions.limit = s->config.historyLimit;
  noteFeedStarting(s->metrics.sessions, epochSeconds(started));
  // The server first: a taken port ends the start before the backend is asked.
  MetricsPages pages;
  pages.telemetryPath = s->config.telemetryPath;
  pages.metricsText = [s] {
    std::string text;
    text.reserve(16 * 1024);
    // One moment for the market's state and the quote seconds counted to it.
    const auto now = std::chrono::system_clock::now();
    const QuoteQualityView quality = readQuoteQuality(s->metrics.quality, epochSeconds(now));
    appendMetricsText(text, s->metrics, readProcessStats(), marketAt(s->config, now), quality);
    return text;
  };
  pages.status = [s] { return gatherStatus(*s); };
  HttpServerConfig serverConfig;
  serverConfig.address = s->config.listen;
  serverConfig.limits = s->config.limits;
  serverConfig.webConfigFile = s->config.webConfigFile;
  serverConfig.serverName = "quotecheck_exporter";
  serverConfig.note = s->config.note;
  serverConfig.loginRefusalWindow = s->config.loginRefusalWindow;
  serverConfig.handler = metricsPageHandler(std::move(pages));
  HttpServerStart server = startHttpServer(std::move(serverConfig));
  if (!server.error.empty()) return {{}, server.error};
  s->server = server.server;
  s->feedThread = std::thread([s] {
    runFeedLoop(s->config.feed, s->metrics, s->feedControl, s->config.note,
                s->config.retryWaitScale);
  });
  if (!s->config.tickDirectory.empty()) {
    s->tickFileWatch.directory = s->config.tickDirectory;
    s->tickFileWatch.interval = s->config.tickFileInterval;
    s->tickFileWatch.note = s->config.note;
    s->metrics.tickFile.watched = true;
    s->tickFileThread =
        std::thread([s] { runTickFileWatch(s->tickFileWatch, s->metrics.tickFile); });
  }
  s->watchThread = std::thread([s] {
    const MarketClock* market =
        s->config.market && !s->config.market->schedule.always ? &*s->config.market : nullptr;
    runLogWatch(s->logWatch, {s->metrics.tickHistory, s->metrics.quotes, s->metrics.sessions,
                              market, s->config.watch, [s](std::string_view line) {
                                if (s->config.note) s->config.note(line);
                              }});
  });
  const unsigned short port = server.server.port;
  const bool tls = server.server.tls;
  return {{std::move(state), port, tls}, {}};
}

const ExporterMetrics& exporterMetrics(const Exporter& exporter) {
  return exporter.state->metrics;
}

void stopExporter(Exporter& exporter, std::string_view farewell) {
  ExporterState* s = exporter.state.get();
  if (!s) return;
  // Each of these returns once its part can no longer write to the log.
  stopFeedLoop(s->feedControl);
  stopTickFileWatch(s->tickFileWatch);
  stopLogWatch(s->logWatch);
  stopHttpServer(s->server);
  if (!farewell.empty() && s->config.note) s->config.note(farewell);
  if (s->feedThread.joinable()) s->feedThread.join();
  if (s->tickFileThread.joinable()) s->tickFileThread.join();
  if (s->watchThread.joinable()) s->watchThread.join();
  exporter.state.reset();
}

}  // namespace quotecheck
