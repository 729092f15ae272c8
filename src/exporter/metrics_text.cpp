#include "exporter/metrics_text.hpp"

#include "quotecheck_version.hpp"

#include <charconv>
#include <cmath>

namespace quotecheck {

namespace {

struct Writer {
  std::string& out;

  void family(std::string_view name, std::string_view type, std::string_view help) {
    out.append("# HELP ").append(name).append(" ").append(help).append("\n");
    out.append("# TYPE ").append(name).append(" ").append(type).append("\n");
  }

  void number(double value) {
    if (std::isnan(value)) {
      out.append("NaN");
    } else if (std::isinf(value)) {
      out.append(value > 0 ? "+Inf" : "-Inf");
    } else {
      char text[32];
      auto [end, ec] = std::to_chars(text, text + sizeof text, value);
      out.append(text, end);
    }
  }

  // `labels` is written as is: `a="x",b="y"` (values here never need escaping).
  void sample(std::string_view name, double value, std::string_view labels = {}) {
    out.append(name);
    if (!labels.empty()) out.append("{").append(labels).append("}");
    out.append(" ");
    number(value);
    out.append("\n");
  }

  void gauge(std::string_view name, std::string_view help, double value) {
    family(name, "gauge", help);
    sample(name, value);
  }

  void counter(std::string_view name, std::string_view help, const OwnedCounter& value) {
    family(name, "counter", help);
    sample(name, static_cast<double>(value.read()));
  }

  void histogram(std::string_view name, std::string_view help, const Histogram& h) {
    family(name, "histogram", help);
    const std::string bucket = std::string(name) + "_bucket";
    std::uint64_t cumulative = 0;
    std::string label;
    for (std::size_t i = 0; i < h.bounds.size(); ++i) {
      cumulative += h.counts[i].read();
      label = "le=\"";
      char text[32];
      auto [end, ec] = std::to_chars(text, text + sizeof text, h.bounds[i]);
      label.append(text, end).append("\"");
      sample(bucket, static_cast<double>(cumulative), label);
    }
    // The count is the +Inf bucket read here, so the two always agree.
    cumulative += h.counts[h.bounds.size()].read();
    sample(bucket, static_cast<double>(cumulative), "le=\"+Inf\"");
    sample(std::string(name) + "_sum", h.sum.read());
    sample(std::string(name) + "_count", static_cast<double>(cumulative));
  }
};

void appendFeed(Writer& w, const FeedMetrics& feed) {
  w.gauge("quotecheck_feed_up", "Whether the quote feed is open and being read (1) or not (0).",
          feed.up ? 1 : 0);
  w.family("quotecheck_feed_connection_attempts_total", "counter",
           "Passes through health check, login and feed opening, by how they ended.");
  for (std::size_t i = 0; i < kAttemptOutcomeNames.size(); ++i)
    w.sample("quotecheck_feed_connection_attempts_total",
             static_cast<double>(feed.attempts[i].read()),
             "outcome=\"" + std::string(kAttemptOutcomeNames[i]) + "\"");
  w.family("quotecheck_feed_disconnects_total", "counter",
           "Ends of an open feed, by reason; a close frame with its status code (0: none).");
  for (std::size_t code = 0; code < kCloseCodes; ++code) {
    const std::uint64_t n = feed.closes[code].read();
    if (n > 0)
      w.sample("quotecheck_feed_disconnects_total", static_cast<double>(n),
               "reason=\"closed\",code=\"" + std::to_string(code) + "\"");
  }
  w.sample("quotecheck_feed_disconnects_total",
           static_cast<double>(feed.disconnectsOther[0].read()), "reason=\"read_error\"");
  w.sample("quotecheck_feed_disconnects_total",
           static_cast<double>(feed.disconnectsOther[1].read()), "reason=\"message_too_large\"");
  w.gauge("quotecheck_feed_retry_wait_seconds",
          "The wait before the next connection attempt, chosen when the last one ended.",
          feed.retryWaitSeconds.read());
}

void appendQuotes(Writer& w, const QuoteMetrics& q) {
  w.counter("quotecheck_feed_messages_total", "Data messages read from the feed, any symbol.",
            q.messages);
  w.counter("quotecheck_feed_undecodable_messages_total",
            "Feed messages that did not decode as a tick.", q.undecodable);
  w.counter("quotecheck_xauusd_ticks_total", "XAUUSD ticks read from the feed.", q.ticks);
  w.counter("quotecheck_xauusd_crossed_quotes_total", "XAUUSD ticks whose ask was below the bid.",
            q.crossed);
  w.counter("quotecheck_xauusd_nonpositive_prices_total",
            "XAUUSD ticks with a bid or ask of zero or below.", q.nonPositive);
  w.histogram("quotecheck_xauusd_tick_delay_seconds",
              "From an XAUUSD tick's own timestamp (whole seconds) to its receipt.", q.delay);
  w.histogram("quotecheck_xauusd_tick_gap_seconds",
              "Time between two consecutive XAUUSD ticks as received.", q.gap);
  const bool any = q.ticks.read() > 0;
  auto latest = [&](std::string_view name, std::string_view help, const OwnedGauge& g) {
    w.family(name, "gauge", help);
    if (any) w.sample(name, g.read());
  };
  latest("quotecheck_xauusd_last_tick_received_timestamp_seconds",
         "When the latest XAUUSD tick was received, in seconds since the epoch.", q.lastReceivedAt);
  latest("quotecheck_xauusd_last_tick_timestamp_seconds",
         "The latest XAUUSD tick's own timestamp, in seconds since the epoch.", q.lastStampedAt);
  latest("quotecheck_xauusd_bid_usd", "The latest XAUUSD bid, in US dollars per troy ounce.",
         q.bid);
  latest("quotecheck_xauusd_ask_usd", "The latest XAUUSD ask, in US dollars per troy ounce.",
         q.ask);
  latest("quotecheck_xauusd_spread_usd",
         "The latest XAUUSD spread as the backend sent it, in US dollars per troy ounce.",
         q.spread);
}

void appendTickFile(Writer& w, const TickFileMetrics& f) {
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

// The market's three gauges, named as check_quotecheck's text file names them.
void appendMarket(Writer& w, const MarketState& market) {
  w.gauge("quotecheck_market_open", "Whether the market schedule says open (1) or closed (0).",
          market.open ? 1 : 0);
  w.gauge("quotecheck_market_quotes_expected",
          "Whether quotes are expected (1): the market open and past the grace after the open; "
          "silence alerts count only then.",
          market.quotesExpected ? 1 : 0);
  w.family("quotecheck_market_next_change_timestamp_seconds", "gauge",
           "When the market next opens (while closed) or closes (while open), in seconds since "
           "the epoch; absent with --market-hours always.");
  if (market.nextChange)
    w.sample("quotecheck_market_next_change_timestamp_seconds",
             static_cast<double>(market.nextChange->time_since_epoch().count()));
}

void appendProcess(Writer& w, const ProcessStats& p) {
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
  w.family("quotecheck_exporter_build_info", "gauge",
           "A metric with a constant '1' value labeled by the exporter's version.");
  w.sample("quotecheck_exporter_build_info", 1,
           std::string("version=\"") + QUOTECHECK_VERSION + "\"");
}

}  // namespace

void appendMetricsText(std::string& out, const ExporterMetrics& metrics,
                       const ProcessStats& process, const std::optional<MarketState>& market) {
  Writer w{out};
  appendFeed(w, metrics.feed);
  appendQuotes(w, metrics.quotes);
  appendTickFile(w, metrics.tickFile);
  if (market) appendMarket(w, *market);
  appendProcess(w, process);
}

}  // namespace quotecheck
