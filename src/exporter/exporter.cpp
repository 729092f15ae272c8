#include "exporter/exporter.hpp"

#include "base/epoch_seconds.hpp"
#include "exporter/feed_loop.hpp"
#include "exporter/market_watch.hpp"
#include "exporter/metrics_pages.hpp"
#include "exporter/metrics_text.hpp"
#include "exporter/process_stats.hpp"
#include "exporter/tick_file_watch.hpp"
#include "net/url_host.hpp"

#include <thread>

namespace quotecheck {

struct ExporterState {
  ExporterConfig config;
  ExporterMetrics metrics;
  FeedLoopControl feedControl;
  TickFileWatch tickFileWatch;
  MarketWatch marketWatch;
  HttpServer server;
  std::thread feedThread;
  std::thread tickFileThread;
  std::thread marketThread;
};

ExporterStart startExporter(ExporterConfig config) {
  auto state = std::make_shared<ExporterState>();
  state->config = std::move(config);
  ExporterState* s = state.get();
  const auto startedAt = std::chrono::system_clock::now();
  recordStart(s->metrics.quotes, startedAt);
  s->metrics.backend = urlHost(s->config.feed.host) + ":" + std::to_string(s->config.feed.port);
  startQuoteQuality(s->metrics.quality, s->config.judge, s->config.market,
                    s->config.marketOpenGrace, epochSeconds(startedAt));
  // The server first: a taken port ends the start before the backend is asked.
  MetricsPages pages;
  pages.telemetryPath = s->config.telemetryPath;
  pages.metricsText = [s] {
    std::string text;
    text.reserve(16 * 1024);
    // One moment for the market's state and the quote seconds counted to it.
    const auto now = std::chrono::system_clock::now();
    std::optional<MarketState> market;
    if (s->config.market)
      market = marketStateAt(*s->config.market, std::chrono::floor<std::chrono::seconds>(now),
                             s->config.marketOpenGrace);
    const QuoteQualityView quality = readQuoteQuality(s->metrics.quality, epochSeconds(now));
    appendMetricsText(text, s->metrics, readProcessStats(), market, quality);
    return text;
  };
  HttpServerConfig serverConfig;
  serverConfig.address = s->config.listen;
  serverConfig.limits = s->config.limits;
  serverConfig.webConfigFile = s->config.webConfigFile;
  serverConfig.serverName = "quotecheck_exporter";
  serverConfig.note = s->config.note;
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
    s->metrics.tickFile.watched = true;
    s->tickFileThread =
        std::thread([s] { runTickFileWatch(s->tickFileWatch, s->metrics.tickFile); });
  }
  if (s->config.market && !s->config.market->schedule.always)
    s->marketThread =
        std::thread([s] { runMarketWatch(s->marketWatch, *s->config.market, s->config.note); });
  const unsigned short port = server.server.port;
  const bool tls = server.server.tls;
  return {{std::move(state), port, tls}, {}};
}

const ExporterMetrics& exporterMetrics(const Exporter& exporter) {
  return exporter.state->metrics;
}

void stopExporter(Exporter& exporter) {
  ExporterState* s = exporter.state.get();
  if (!s) return;
  stopHttpServer(s->server);
  stopFeedLoop(s->feedControl);
  stopTickFileWatch(s->tickFileWatch);
  stopMarketWatch(s->marketWatch);
  if (s->feedThread.joinable()) s->feedThread.join();
  if (s->tickFileThread.joinable()) s->tickFileThread.join();
  if (s->marketThread.joinable()) s->marketThread.join();
  exporter.state.reset();
}

}  // namespace quotecheck
