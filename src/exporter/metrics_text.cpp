#include "exporter/metrics_text.hpp"

#include "market/market_metrics.hpp"

#include "quotecheck_version.hpp"

namespace quotecheck {

namespace {

void counter(Exposition& w, std::string_view name, std::string_view help,
             const OwnedCounter& value) {
  w.family(name, "counter", help);
  w.sample(name, static_cast<double>(value.read()));
}

void histogram(Exposition& w, std::string_view name, std::string_view help, const Histogram& h) {
  w.family(name, "histogram", help);
  std::uint64_t cumulative = 0;
  std::string bound;
  for (std::size_t i = 0; i < h.bounds.size(); ++i) {
    cumulative += h.counts[i].read();
    bound.clear();
    appendNumber(bound, h.bounds[i]);
    w.sample(name, "_bucket", static_cast<double>(cumulative), {{"le", bound}});
  }
  // The count is the +Inf bucket read here, so the two always agree.
  cumulative += h.counts[h.bounds.size()].read();
  w.sample(name, "_bucket", static_cast<double>(cumulative), {{"le", "+Inf"}});
  w.sample(name, "_sum", h.sum.read(), {});
  w.sample(name, "_count", static_cast<double>(cumulative), {});
}

void appendFeed(Exposition& w, const FeedMetrics& feed) {
  w.gauge("quotecheck_feed_up",
          "Whether the quote feed is open and answering (1) or not (0): a ping without an "
          "answer, or nothing received for the idle limit, ends it.",
          feed.up ? 1 : 0);
  constexpr std::string_view attempts = "quotecheck_feed_connection_attempts_total";
  w.family(attempts, "counter",
           "Passes through health check, login and feed opening, by how they ended.");
  for (std::size_t i = 0; i < kAttemptOutcomeNames.size(); ++i)
    w.sample(attempts, static_cast<double>(feed.attempts[i].read()),
             {{"outcome", kAttemptOutcomeNames[i]}});
  constexpr std::string_view disconnects = "quotecheck_feed_disconnects_total";
  w.family(disconnects, "counter",
           "Ends of an open feed, by reason; a close frame with its status code (0: none).");
  for (std::size_t code = 0; code < kCloseCodes; ++code) {
    const std::uint64_t n = feed.closes[code].read();
    if (n > 0)
      w.sample(disconnects, static_cast<double>(n),
               {{"reason", feedEndCase(FeedEndCause::closeFrame).label},
                {"code", std::to_string(code)}});
  }
  for (const FeedEndCase& end : kFeedEndCases) {
    if (end.cause == FeedEndCause::closedByUs || end.cause == FeedEndCause::closeFrame) continue;
    w.sample(disconnects,
             static_cast<double>(feed.disconnects[static_cast<std::size_t>(end.cause)].read()),
             {{"reason", end.label}});
  }
  w.gauge("quotecheck_feed_retry_wait_seconds",
          "The wait before the next connection attempt; 0 while the feed is up.",
          feed.retryWaitSeconds.read());
}

void appendCounts(Exposition& w, const QuoteMetrics& q) {
  counter(w, "quotecheck_feed_messages_total", "Data messages read from the feed, any symbol.",
          q.messages);
  counter(w, "quotecheck_feed_undecodable_messages_total",
          "Feed messages that did not decode as a tick (passed over; the feed stays open).",
          q.undecodable);
  counter(w, "quotecheck_xauusd_ticks_total", "XAUUSD ticks read from the feed.", q.ticks);
  counter(w, "quotecheck_xauusd_crossed_quotes_total", "XAUUSD ticks whose ask was below the bid.",
          q.crossed);
  counter(w, "quotecheck_xauusd_nonpositive_prices_total",
          "XAUUSD ticks with a bid or ask of zero or below.", q.nonPositive);
  constexpr std::string_view implausible = "quotecheck_xauusd_implausible_stamps_total";
  w.family(implausible, "counter",
           "XAUUSD ticks whose timestamp is not plausible seconds: kind=\"milliseconds\" or "
           "\"ahead\" (more than 5 s after the local clock). Not in the delay histogram.");
  w.sample(implausible, static_cast<double>(q.millisecondStamps.read()),
           {{"kind", "milliseconds"}});
  w.sample(implausible, static_cast<double>(q.aheadStamps.read()), {{"kind", "ahead"}});
}

void appendTiming(Exposition& w, const QuoteMetrics& q) {
  histogram(w, "quotecheck_xauusd_tick_delay_seconds",
            "From an XAUUSD tick's own timestamp (whole seconds) to its receipt; plausible "
            "stamps only.",
            q.delay);
  histogram(w, "quotecheck_xauusd_tick_gap_seconds",
            "Time between two consecutive XAUUSD ticks as received.", q.gap);
  w.gauge("quotecheck_xauusd_last_tick_received_timestamp_seconds",
          "When the latest XAUUSD tick was received, in seconds since the epoch; the exporter's "
          "start until the first.",
          q.lastReceivedAt.read());
}

void appendLatest(Exposition& w, const QuoteMetrics& q) {
  const bool any = q.ticks.read() > 0;
  auto latest = [&](std::string_view name, std::string_view help, const OwnedGauge& g) {
    w.family(name, "gauge", help);
    if (any) w.sample(name, g.read());
  };
  latest("quotecheck_xauusd_last_tick_timestamp_seconds",
         "The latest XAUUSD tick's own timestamp, in seconds since the epoch.", q.lastStampedAt);
  latest("quotecheck_xauusd_tick_skew_seconds",
         "The latest XAUUSD tick's timestamp minus its receipt time (positive: dated ahead).",
         q.skew);
  latest("quotecheck_xauusd_bid_usd", "The latest XAUUSD bid, in US dollars per troy ounce.",
         q.bid);
  latest("quotecheck_xauusd_ask_usd", "The latest XAUUSD ask, in US dollars per troy ounce.",
         q.ask);
  latest("quotecheck_xauusd_spread_usd",
         "The latest XAUUSD spread as the backend sent it, in US dollars per troy ounce.",
         q.spread);
}

void appendTickFile(Exposition& w, const TickFileMetrics& f) {
  if (!f.watched) return;
  w.gauge("quotecheck_tick_file_readable",
          "Whether today's tick file could be read at the latest look (1) or not (0).",
          f.readable ? 1 : 0);
  w.gauge("quotecheck_tick_file_size_bytes", "Size of today's tick file at the latest look.",
          f.sizeBytes.read());
  w.gauge("quotecheck_tick_file_ticks", "Ticks in today's tick file at the latest look.",
          f.ticks.read());
  w.family("quotecheck_tick_file_last_tick_timestamp_seconds", "gauge",
           "Timestamp of the last tick in today's tick file, in seconds since the epoch.");
  if (f.ticks.read() > 0)
    w.sample("quotecheck_tick_file_last_tick_timestamp_seconds", f.lastTickStampedAt.read());
  w.gauge("quotecheck_tick_file_last_read_timestamp_seconds",
          "When today's tick file was last looked at, in seconds since the epoch.",
          f.lastReadAt.read());
}

void appendProcess(Exposition& w, const ProcessStats& p) {
  auto optional = [&](std::string_view name, std::string_view type, std::string_view help,
                      const std::optional<double>& value) {
    if (!value) return;
    w.family(name, type, help);
    w.sample(name, *value);
  };
  optional("process_cpu_seconds_total", "counter",
           "Total user and system CPU time spent in seconds.", p.cpuSeconds);
  optional("process_resident_memory_bytes", "gauge", "Resident memory size in bytes.",
           p.residentBytes);
  optional("process_virtual_memory_bytes", "gauge", "Virtual memory size in bytes.",
           p.virtualBytes);
  optional("process_open_fds", "gauge", "Number of open file descriptors.", p.openFds);
  optional("process_max_fds", "gauge", "Maximum number of open file descriptors.", p.maxFds);
  optional("process_start_time_seconds", "gauge",
           "Start time of the process since unix epoch in seconds.", p.startTime);
}

}  // namespace

void appendMetricsText(std::string& out, const ExporterMetrics& metrics,
                       const ProcessStats& process, const std::optional<MarketState>& market) {
  Exposition w{out};
  appendFeed(w, metrics.feed);
  appendCounts(w, metrics.quotes);
  appendTiming(w, metrics.quotes);
  appendLatest(w, metrics.quotes);
  appendTickFile(w, metrics.tickFile);
  if (market)
    appendMarketGauges(w, market->open, market->quotesExpected,
                       market->nextChange ? std::optional<double>(static_cast<double>(
                                                market->nextChange->time_since_epoch().count()))
                                          : std::nullopt);
  appendProcess(w, process);
  appendBuildInfo(w, "quotecheck_exporter", QUOTECHECK_VERSION);
}

}  // namespace quotecheck
