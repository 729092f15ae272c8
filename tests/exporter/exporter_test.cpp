// The exporter in-process against the stand-in backend on ephemeral ports:
// what the feed shows in the metrics, how passes end and are counted, the
// wait between them, the tick file, and the server's limits.
#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>

#include <algorithm>
#include <fstream>
#include <mutex>

#include "demo_backend.hpp"
#include "exporter/backoff.hpp"
#include "exporter/exporter.hpp"
#include "exporter/exporter_metrics.hpp"
#include "exporter/exporter_options.hpp"
#include "exporter/metrics_text.hpp"
#include "exporter/scrape.hpp"
#include "support/raw_client.hpp"
#include "support/test_backend.hpp"

namespace quotecheck {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;
namespace clients = backend::clients;

const std::string kOpened = R"(quotecheck_feed_connection_attempts_total{outcome="opened"})";

struct TestExporter {
  Exporter exporter;
  std::vector<std::string> notes;
  std::mutex notesLock;

  explicit TestExporter(unsigned short backendPort, ExporterConfig config = {}) {
    config.feed.host = "127.0.0.1";
    config.feed.port = backendPort;
    config.feed.httpTimeout = 2s;
    config.feed.handshakeTimeout = 2s;
    config.listen = {"127.0.0.1", 0};
    config.note = [this](std::string_view line) {
      std::lock_guard guard(notesLock);
      notes.emplace_back(line);
    };
    ExporterStart start = startExporter(std::move(config));
    EXPECT_EQ(start.error, "");
    exporter = start.exporter;
  }
  ~TestExporter() { stopExporter(exporter); }
  unsigned short port() const { return exporter.port; }
  std::string allNotes() {
    std::lock_guard guard(notesLock);
    std::string all;
    for (auto& n : notes) all += n + "\n";
    return all;
  }
};

backend::StandInConfig liveFeed() {
  backend::StandInConfig config;
  config.feed.live = true;
  return config;
}

// Publishes until the exporter's feed is open: the stand-in's live feed
// sends only what comes after a client joined.
void awaitOpenFeed(const TestExporter& exporter) {
  awaitSample(exporter.port(), "quotecheck_feed_up", [](double v) { return v == 1; });
}

// The status JSON; null when the answer was not JSON.
boost::json::value statusOf(unsigned short port) {
  auto reply = clients::exchange(port, clients::request("GET", "/api/status"));
  boost::system::error_code ec;
  boost::json::value json = boost::json::parse(reply.body, ec);
  return ec ? boost::json::value() : json;
}

TEST(ExporterMetrics, TheFeedsMessagesShowInTheScrape) {
  TestBackend backend(liveFeed());
  TestExporter exporter(backend.server.port);
  awaitOpenFeed(exporter);
  const std::int64_t now = std::time(nullptr);
  backend::publishFeed(backend.server, goldTick(2650.10, 2650.50, now));
  backend::publishFeed(backend.server, tickMessage("EURUSD", 1.05, 1.06, now));
  backend::publishFeed(backend.server, R"({"symbol":"XAUUSD","bid":"high"})");
  backend::publishFeed(backend.server, goldTick(2651.00, 2650.00, now));  // crossed
  backend::publishFeed(backend.server, goldTick(0, 2650.00, now));        // not positive
  backend::publishFeed(backend.server, goldTick(2652.25, 2652.75, now - 7));
  // Every value read here is awaited: the counters move one after another.
  const SampleValues expected = {
      {"quotecheck_feed_up", 1},
      {kOpened, 1},
      {"quotecheck_xauusd_ticks_total", 4},
      {"quotecheck_feed_messages_total", 6},
      {"quotecheck_feed_undecodable_messages_total", 1},
      {"quotecheck_xauusd_crossed_quotes_total", 1},
      {"quotecheck_xauusd_nonpositive_prices_total", 1},
      {"quotecheck_xauusd_bid_usd", 2652.25},
      {"quotecheck_xauusd_ask_usd", 2652.75},
      {"quotecheck_xauusd_spread_usd", 0.5},
      {"quotecheck_xauusd_last_tick_timestamp_seconds", double(now - 7)},
      // The last tick was stamped 7 s before it was sent: above the 5 s bucket.
      {"quotecheck_xauusd_tick_delay_seconds_count", 4},
      {R"(quotecheck_xauusd_tick_delay_seconds_bucket{le="5"})", 3},
      {R"(quotecheck_xauusd_tick_delay_seconds_bucket{le="+Inf"})", 4},
      {"quotecheck_xauusd_tick_gap_seconds_count", 3},
  };
  const std::string text = awaitSamples(exporter.port(), expected);
  auto value = [&](const std::string& series) { return sampleValue(text, series).value_or(-1); };
  for (const auto& [series, wanted] : expected) EXPECT_EQ(value(series), wanted) << series;
  EXPECT_GE(value("quotecheck_xauusd_last_tick_received_timestamp_seconds"), now);
  // No --tick-root: no tick-file families.
  EXPECT_EQ(text.find("quotecheck_tick_file_"), std::string::npos);
#ifdef PROMTOOL
  if (std::string(PROMTOOL).empty()) GTEST_SKIP() << "promtool not installed";
  const fs::path file = freshDirectory("exporter-scrape") / "scrape.txt";
  std::ofstream(file) << text;
  EXPECT_EQ(std::system((std::string(PROMTOOL) + " check metrics < " + file.string()).c_str()), 0)
      << text;
  fs::remove_all(file.parent_path());
#endif
}

// Each way an open feed ends is counted under its own label, a close frame
// with its status code; a feed we closed ourselves is no disconnect.
TEST(ExporterMetrics, EachFeedEndIsCountedUnderItsOwnLabel) {
  const std::string family = "quotecheck_feed_disconnects_total";
  const struct {
    FeedEndCause cause;
    std::string series;  // the one sample the end counts in; none for closedByUs
  } cases[] = {
      {FeedEndCause::closedByUs, ""},
      {FeedEndCause::closeFrame, family + R"({reason="closed",code="4001"})"},
      {FeedEndCause::readError, family + R"({reason="read_error"})"},
      {FeedEndCause::messageTooLarge, family + R"({reason="message_too_large"})"},
      {FeedEndCause::pingTimeout, family + R"({reason="ping_timeout"})"},
      {FeedEndCause::readIdle, family + R"({reason="read_idle"})"},
      {FeedEndCause::undecodable, family + R"({reason="undecodable"})"},
  };
  for (const auto& c : cases) {
    ExporterMetrics metrics;
    recordDisconnect(metrics.feed, {c.cause, 4001, "words"});
    std::string text;
    appendMetricsText(text, metrics, ProcessStats{});
    for (const auto& other : cases) {
      if (other.series.empty()) continue;
      EXPECT_EQ(sampleValue(text, other.series).value_or(0), other.series == c.series ? 1 : 0)
          << "a " << static_cast<int>(c.cause) << " end, " << other.series;
    }
  }
}

// "No XAUUSD tick for N minutes" holds from the start, with or without a tick
// ever seen, and a restart during an outage does not reset it to nothing.
TEST(ExporterMetrics, TheLatestReceiptHoldsTheStartUntilATickComes) {
  const double before =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  TestExporter exporter(closedPort());
  const double after =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  const std::string text = scrapeText(exporter.port());
  const auto received = sampleValue(text, "quotecheck_xauusd_last_tick_received_timestamp_seconds");
  ASSERT_TRUE(received) << text;
  EXPECT_GE(*received, before);
  EXPECT_LE(*received, after);
  EXPECT_EQ(sampleValue(text, "quotecheck_xauusd_ticks_total"), 0);
}

// Stamps in milliseconds or an hour ahead are counted apart with the skew,
// and never enter the delay histogram as "no delay".
TEST(ExporterMetrics, ImplausibleStampsAreCountedApartFromTheDelay) {
  TestBackend backend(liveFeed());
  TestExporter exporter(backend.server.port);
  awaitOpenFeed(exporter);
  const std::int64_t now = std::time(nullptr);
  backend::publishFeed(backend.server, goldTick(2650.10, 2650.50, now - 2));
  backend::publishFeed(backend.server, goldTick(2650.10, 2650.50, now * 1000));
  backend::publishFeed(backend.server, goldTick(2650.10, 2650.50, now + 3600));
  const std::string text = awaitSample(exporter.port(), "quotecheck_xauusd_ticks_total",
                                       [](double v) { return v >= 3; });
  auto value = [&](const std::string& series) { return sampleValue(text, series).value_or(-1); };
  EXPECT_EQ(value(R"(quotecheck_xauusd_implausible_stamps_total{kind="milliseconds"})"), 1);
  EXPECT_EQ(value(R"(quotecheck_xauusd_implausible_stamps_total{kind="ahead"})"), 1);
  EXPECT_EQ(value("quotecheck_xauusd_tick_delay_seconds_count"), 1) << text;
  EXPECT_EQ(value(R"(quotecheck_xauusd_tick_delay_seconds_bucket{le="1"})"), 0) << text;
  // The hour ahead, less the moments between stamping and receipt.
  EXPECT_GT(value("quotecheck_xauusd_tick_skew_seconds"), 3500) << text;
  EXPECT_LE(value("quotecheck_xauusd_tick_skew_seconds"), 3600) << text;
}

TEST(ExporterMetrics, EveryFamilyHasHelpAndTypeBeforeItsSamples) {
  TestBackend backend(liveFeed());
  ExporterConfig config;
  config.tickDirectory = "/nonexistent/ticks";
  TestExporter exporter(backend.server.port, std::move(config));
  awaitOpenFeed(exporter);
  backend::publishFeed(backend.server, goldTick(2650.10, 2650.50));
  std::istringstream lines(awaitSample(exporter.port(), "quotecheck_xauusd_ticks_total",
                                       [](double v) { return v >= 1; }));
  std::string line, helped, typed;
  int samples = 0;
  while (std::getline(lines, line)) {
    if (line.starts_with("# HELP ")) {
      helped = line.substr(7, line.find(' ', 7) - 7);
    } else if (line.starts_with("# TYPE ")) {
      typed = line.substr(7, line.find(' ', 7) - 7);
      EXPECT_EQ(typed, helped);
    } else {
      ++samples;
      EXPECT_TRUE(line.starts_with(typed)) << line << " after # TYPE " << typed;
    }
  }
  EXPECT_GT(samples, 40);
}

// The tick-delay histogram as the scrape shows it after the exporter took
// ticks that came `delays` seconds after their stamps. The one place that
// knows how values reach a histogram and how it is written.
std::string delayHistogramText(const std::vector<double>& delays) {
  auto metrics = std::make_unique<ExporterMetrics>();
  const std::int64_t stamp = 1000;  // small: stamp + delay is exact in a double
  for (double delay : delays) {
    MarketTick tick;
    tick.Symbol = "XAUUSD";
    tick.Timestamp = stamp;
    const auto received = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::duration<double>(stamp + delay)));
    recordGold(*metrics, tick, received, Clock::now());
  }
  std::string text;
  appendMetricsText(text, *metrics, ProcessStats{});
  return text;
}

// A value goes into the first bucket whose bound it does not exceed: below a
// bound, exactly on one, on the last, above the last (only +Inf). +Inf always
// equals the count.
TEST(ExporterHistogram, EachValueCountsFromTheFirstBoundItDoesNotExceed) {
  const std::string family = "quotecheck_xauusd_tick_delay_seconds";
  auto bucket = [&](const std::string& text, const std::string& bound) {
    return sampleValue(text, family + "_bucket{le=\"" + bound + "\"}").value_or(-1);
  };
  const struct {
    double delay;
    const char* firstBound;  // the first bucket that holds it
  } cases[] = {{0, "1"}, {0.5, "1"}, {1, "1"},     {1.5, "2"},     {2, "2"},
               {5, "5"}, {7, "10"},  {300, "300"}, {300.5, "+Inf"}};
  std::vector<double> all;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.delay);
    all.push_back(c.delay);
    const std::string text = delayHistogramText({c.delay});
    bool reached = false;
    for (double bound : kDelayBounds) {
      char label[32];
      std::snprintf(label, sizeof label, "%g", bound);
      reached = reached || label == std::string(c.firstBound);
      EXPECT_EQ(bucket(text, label), reached ? 1 : 0) << "le=" << label;
    }
    EXPECT_EQ(bucket(text, "+Inf"), 1);
    EXPECT_EQ(sampleValue(text, family + "_count"), 1);
    EXPECT_EQ(sampleValue(text, family + "_sum"), c.delay);
  }
  const std::string text = delayHistogramText(all);
  EXPECT_EQ(bucket(text, "300"), static_cast<double>(all.size() - 1));
  EXPECT_EQ(bucket(text, "+Inf"), static_cast<double>(all.size()));
  EXPECT_EQ(sampleValue(text, family + "_count"), static_cast<double>(all.size()));
}

struct AttemptCase {
  const char* name;
  std::vector<std::string_view> backendFlags;  // the demo backend's
  std::string outcome;
};

TEST(ExporterAttempts, EachWayAPassEndsIsCountedByItsOutcome) {
  const AttemptCase cases[] = {
      {"normal", {}, "opened"},
      {"login rejected", {"--login-rejected"}, "login_failed"},
      {"feed refused", {"--feed-refused"}, "refused"},
  };
  for (const AttemptCase& c : cases) {
    fs::path root = freshDirectory("exporter-attempts");
    backend::DemoOptions options = backend::parseDemoCommand(c.backendFlags).options;
    options.port = 0;
    options.root = root;
    backend::DemoStart demo = backend::startDemo(options);
    ASSERT_EQ(demo.error.text, "");
    {
      TestExporter exporter(demo.backend.port);
      const std::string series =
          R"(quotecheck_feed_connection_attempts_total{outcome=")" + c.outcome + "\"}";
      // The pass is counted, then the feed marked up or down: await both.
      const double up = c.outcome == "opened" ? 1 : 0;
      std::string text = awaitScrape(exporter.port(), [&](const std::string& scrape) {
        return sampleValue(scrape, series).value_or(0) >= 1 &&
               sampleValue(scrape, "quotecheck_feed_up") == up;
      });
      EXPECT_GE(sampleValue(text, series).value_or(0), 1) << c.name << "\n" << text;
      EXPECT_EQ(sampleValue(text, "quotecheck_feed_up"), up) << c.name;
    }
    backend::stopDemo(demo.backend);
    fs::remove_all(root);
  }
  // Nothing listening at all.
  TestExporter exporter(closedPort());
  const std::string series =
      R"(quotecheck_feed_connection_attempts_total{outcome="health_failed"})";
  std::string text = awaitSample(exporter.port(), series, [](double v) { return v >= 1; });
  EXPECT_GE(sampleValue(text, series).value_or(0), 1);
}

// Every finding of the quote judge in the scrape, each tick its own: the
// counters keep what came between two scrapes, the gauges the latest state.
TEST(ExporterQuoteQuality, EachFindingShowsInTheScrape) {
  TestBackend backend(liveFeed());
  TestExporter exporter(backend.server.port);
  awaitOpenFeed(exporter);
  // Nothing judged yet: no quality block in the status.
  const boost::json::value before = statusOf(exporter.port());
  ASSERT_TRUE(before.is_object());
  EXPECT_TRUE(before.at("quality").is_null()) << before;
  const std::int64_t now = std::time(nullptr);
  auto send = [&](double bid, double ask, std::int64_t stamp) {
    backend::publishFeed(backend.server, goldTick(bid, ask, stamp));
  };
  // A moving price, its spread exactly half a dollar.
  for (int i = 0; i < 30; ++i) send(i % 2 ? 2650.25 : 2650.00, i % 2 ? 2650.75 : 2650.50, now);
  send(2650.25, 2650.75, now);      // the tick before again: a duplicate
  send(2650.00, 2650.50, now - 5);  // stamped earlier
  send(2635.00, 2665.00, now);      // 60 times the spread: a blowout
  send(2650.25, 2650.75, now);
  send(2915.00, 2915.50, now);  // 10% high: a suspect
  const std::string pending = awaitSample(exporter.port(), "quotecheck_xauusd_ticks_total",
                                          [](double v) { return v == 35; });
  EXPECT_EQ(sampleValue(pending, "quotecheck_xauusd_price_jump_pending"), 1) << pending;
  EXPECT_EQ(statusOf(exporter.port()).at("quality").at("jump_pending"), true);
  send(2650.00, 2650.50, now);  // back: the suspect was an outlier
  const SampleValues expected = {
      {"quotecheck_xauusd_ticks_total", 36},
      {R"(quotecheck_xauusd_price_jumps_total{outcome="outlier"})", 1},
      {R"(quotecheck_xauusd_price_jumps_total{outcome="level_shift"})", 0},
      {"quotecheck_xauusd_price_jump_pending", 0},
      {R"(quotecheck_xauusd_out_of_order_ticks_total{kind="earlier_stamp"})", 1},
      {R"(quotecheck_xauusd_out_of_order_ticks_total{kind="duplicate"})", 1},
      {"quotecheck_xauusd_spread_blowout_ticks_total", 1},
      {"quotecheck_xauusd_reference_spread_usd", 0.5},
      {"quotecheck_xauusd_spread_ratio", 1},
      {"quotecheck_xauusd_price_unchanged_seconds", 0},
      {"quotecheck_xauusd_crossed_quotes_total", 0},
      {"quotecheck_xauusd_nonpositive_prices_total", 0},
      // The spike came and went between two scrapes: only the counter saw it.
      {"quotecheck_xauusd_bid_usd", 2650},
  };
  const std::string text = awaitSamples(exporter.port(), expected);
  for (const auto& [series, wanted] : expected)
    EXPECT_EQ(sampleValue(text, series), wanted) << series << "\n" << text;
  const double changed =
      sampleValue(text, "quotecheck_xauusd_last_price_change_timestamp_seconds").value_or(0);
  EXPECT_GE(changed, static_cast<double>(now));
  EXPECT_LE(
      changed,
      sampleValue(text, "quotecheck_xauusd_last_tick_received_timestamp_seconds").value_or(0));
  // The status shows the judge's findings as the scrape does.
  const boost::json::value status = statusOf(exporter.port());
  ASSERT_TRUE(status.is_object());
  const auto& quality = status.at("quality");
  const std::pair<const char*, double> same[] = {{"outliers", 1},
                                                 {"level_shifts", 0},
                                                 {"out_of_order", 1},
                                                 {"duplicates", 1},
                                                 {"crossed", 0},
                                                 {"nonpositive", 0},
                                                 {"price_unchanged_seconds", 0},
                                                 {"spread_ratio", 1}};
  for (const auto& [field, wanted] : same)
    EXPECT_EQ(quality.at(field).to_number<double>(), wanted) << field << "\n" << status;
  EXPECT_EQ(quality.at("jump_pending"), false);
  const std::string page = clients::exchange(exporter.port(), clients::request("GET", "/")).body;
  EXPECT_NE(page.find("<tr><th>Outliers</th><td class=\"num\">1</td></tr>"), std::string::npos)
      << page;
}

// The judge watches the market, not a session: what it counted and the
// level it learnt carry on when the feed is opened again. Each session
// brings one spike and its return, then a close frame.
TEST(ExporterQuoteQuality, TheJudgeCarriesOnAcrossReconnections) {
  const std::int64_t now = std::time(nullptr);
  backend::StandInConfig config;
  for (int i = 0; i < 30; ++i)
    config.feed.script.push_back(backend::text(
        goldTick(i % 2 ? 2650.25 : 2650.00, i % 2 ? 2650.75 : 2650.50, now + i / 10)));
  config.feed.script.push_back(backend::text(goldTick(2915.00, 2915.50, now + 3)));
  config.feed.script.push_back(backend::text(goldTick(2650.00, 2650.50, now + 3)));
  config.feed.script.push_back(backend::closeFrame(4001, "maintenance"));
  TestBackend backend(config);
  ExporterConfig exporterConfig;
  exporterConfig.retryWaitScale = 0.01;
  TestExporter exporter(backend.server.port, exporterConfig);
  const std::string outliers = R"(quotecheck_xauusd_price_jumps_total{outcome="outlier"})";
  const std::string text = awaitScrape(exporter.port(), [&](const std::string& scrape) {
    return sampleValue(scrape, outliers).value_or(0) >= 3;
  });
  EXPECT_GE(sampleValue(text, outliers).value_or(0), 3)
      << "a judge started over with each session counts one at most\n"
      << text;
  EXPECT_GE(sampleValue(text, kOpened).value_or(0), 3);
  // Each session's first tick repeats the last one's level: no new change
  // then, nor a jump; the spike's verdict, not a restart, settled each.
  EXPECT_EQ(sampleValue(text, R"(quotecheck_xauusd_price_jumps_total{outcome="level_shift"})"), 0);
  // Each session's first tick is stamped before the last one's: a judge that
  // remembers it finds that once for every session after the first.
  EXPECT_GE(sampleValue(text, R"(quotecheck_xauusd_out_of_order_ticks_total{kind="earlier_stamp"})")
                .value_or(0),
            2)
      << text;
  EXPECT_EQ(sampleValue(text,
                        "quotecheck_feed_last_end_info{reason=\"closed\",code=\"4001\","
                        "words=\"the backend closed the feed\"}"),
            1)
      << text;
  EXPECT_EQ(sampleValue(text, "quotecheck_backend_info{backend=\"127.0.0.1:" +
                                  std::to_string(backend.server.port) + "\"}"),
            1)
      << text;
}

struct DisconnectCase {
  const char* name;
  backend::FeedAction end;
  std::string series;
};

TEST(ExporterDisconnects, EachWayAnOpenFeedEndsIsCountedByItsReason) {
  const DisconnectCase cases[] = {
      {"close frame", backend::closeFrame(4001, "maintenance"),
       R"(quotecheck_feed_disconnects_total{reason="closed",code="4001"})"},
      {"dropped", backend::drop(), R"(quotecheck_feed_disconnects_total{reason="read_error"})"},
      {"too large", backend::raw(backend::serverFrame(0x1, std::string(5 << 20, 'x'))),
       R"(quotecheck_feed_disconnects_total{reason="message_too_large"})"},
  };
  for (const DisconnectCase& c : cases) {
    backend::StandInConfig config;
    config.feed.script = {backend::text(goldTick(2650.10, 2650.50)), c.end};
    TestBackend backend(config);
    TestExporter exporter(backend.server.port);
    // The end is counted before the wait after it is drawn: await both.
    std::string text = awaitScrape(exporter.port(), [&](const std::string& scrape) {
      return sampleValue(scrape, c.series).value_or(0) >= 1 &&
             sampleValue(scrape, "quotecheck_xauusd_ticks_total").value_or(0) >= 1 &&
             sampleValue(scrape, "quotecheck_feed_retry_wait_seconds").value_or(0) > 0;
    });
    EXPECT_GE(sampleValue(text, c.series).value_or(0), 1) << c.name << "\n" << text;
    EXPECT_GE(sampleValue(text, "quotecheck_xauusd_ticks_total").value_or(0), 1) << c.name;
    EXPECT_GT(sampleValue(text, "quotecheck_feed_retry_wait_seconds").value_or(0), 0) << c.name;
  }
}

TEST(ExporterBackoff, TheScheduleDoublesFromOneSecondUpToThirty) {
  const std::chrono::milliseconds ceilings[] = {1s, 2s, 4s, 8s, 16s, 30s, 30s, 30s};
  for (int n = 1; n <= 8; ++n) EXPECT_EQ(retryCeiling(n), ceilings[n - 1]) << n;
  Backoff backoff;
  for (int n = 1; n <= 40; ++n) {
    const auto wait = nextRetryWait(backoff);
    const auto ceiling = retryCeiling(n);
    EXPECT_LE(wait, ceiling) << n;
    EXPECT_GE(wait, std::max<std::chrono::milliseconds>(1s, ceiling / 2)) << n;
  }
  noteFeedHeld(backoff, 29s);
  EXPECT_EQ(backoff.failures, 40);
  noteFeedHeld(backoff, kFeedHeldLongEnough);
  EXPECT_EQ(nextRetryWait(backoff), 1s);
}

// The most passes a schedule allows within `elapsed` of the first: each wait
// is at least max(1 s, half its ceiling).
int mostAttemptsWithin(Clock::duration elapsed) {
  int attempts = 1;
  Clock::duration earliest{};
  for (int n = 1;; ++n) {
    earliest += std::max<std::chrono::milliseconds>(1s, retryCeiling(n) / 2);
    if (earliest > elapsed) return attempts;
    ++attempts;
  }
}

// The schedule's waits as the notes give them ("next attempt in 3.4 s"), in
// seconds, one for each pass that ended.
std::vector<double> noteWaits(const std::string& notes) {
  std::vector<double> waits;
  std::istringstream lines(notes);
  for (std::string line; std::getline(lines, line);) {
    const auto at = line.rfind("next attempt in ");
    if (at != std::string::npos) waits.push_back(std::stod(line.substr(at + 16)));
  }
  return waits;
}

// The waits really last a hundredth of what the schedule drew, so the test
// follows the whole schedule (1 s, 1-2 s, 2-4 s, ... up to 30 s) at once; the
// notes and the gauge give the waits drawn.
TEST(ExporterBackoff, ABackendThatAlwaysRefusesIsAskedNoFasterThanTheSchedule) {
  fs::path root = freshDirectory("exporter-refusing");
  backend::DemoOptions options;
  options.port = 0;
  options.root = root;
  options.scenario = backend::Scenario::FeedRefused;
  backend::DemoStart demo = backend::startDemo(options);
  ASSERT_EQ(demo.error.text, "");
  const std::string series = R"(quotecheck_feed_connection_attempts_total{outcome="refused"})";
  constexpr double scale = 0.01;
  constexpr int attempts = 8;  // past the 30 s ceiling
  const auto started = Clock::now();
  {
    ExporterConfig config;
    config.retryWaitScale = scale;
    TestExporter exporter(demo.backend.port, config);
    // Every scrape on the way holds no more than the schedule allows.
    std::string text = awaitSample(exporter.port(), series, [&](double seen) {
      const auto scheduled =
          std::chrono::duration_cast<Clock::duration>((Clock::now() - started) * (1 / scale));
      EXPECT_LE(seen, mostAttemptsWithin(scheduled));
      return seen >= attempts;
    });
    const double wait = sampleValue(text, "quotecheck_feed_retry_wait_seconds").value_or(0);
    EXPECT_GE(wait, 1);
    EXPECT_LE(wait, 30);
    const std::string notes = exporter.allNotes();
    EXPECT_NE(notes.find("feed refused: "), std::string::npos) << notes;
    // The n-th wait lies between max(1 s, half its ceiling) and the ceiling,
    // as the notes round it to a tenth.
    const std::vector<double> waits = noteWaits(notes);
    ASSERT_GE(waits.size(), attempts - 1u) << notes;
    for (int n = 1; n < attempts; ++n) {
      const double ceiling = std::chrono::duration<double>(retryCeiling(n)).count();
      EXPECT_GE(waits[n - 1], std::max(1.0, ceiling / 2) - 0.05) << "wait " << n << "\n" << notes;
      EXPECT_LE(waits[n - 1], ceiling + 0.05) << "wait " << n << "\n" << notes;
    }
  }
  backend::stopDemo(demo.backend);
  fs::remove_all(root);
}

TEST(ExporterBackoff, AFlappingFeedIsOpenedAgainAndBothEndsAreCounted) {
  fs::path root = freshDirectory("exporter-flapping");
  backend::DemoCommand command = backend::parseDemoCommand({"--flap", "1"});
  ASSERT_EQ(command.error, "");
  command.options.port = 0;
  command.options.root = root;
  command.options.rate = 20;
  backend::DemoStart demo = backend::startDemo(command.options);
  ASSERT_EQ(demo.error.text, "");
  {
    TestExporter exporter(demo.backend.port);
    const auto started = Clock::now();
    std::string text = awaitSample(
        exporter.port(), kOpened, [](double v) { return v >= 3; }, 60s);
    EXPECT_EQ(sampleValue(text, kOpened), 3);
    // Each feed held 1 s, then a wait of 1 s, then 1-2 s: at least 4 s.
    EXPECT_GE(Clock::now() - started, 4s);
    EXPECT_EQ(
        sampleValue(text, R"(quotecheck_feed_disconnects_total{reason="closed",code="1001"})"), 1);
    EXPECT_EQ(sampleValue(text, R"(quotecheck_feed_disconnects_total{reason="read_error"})"), 1);
    EXPECT_GT(sampleValue(text, "quotecheck_xauusd_ticks_total").value_or(0), 0);
  }
  backend::stopDemo(demo.backend);
  fs::remove_all(root);
}

TEST(ExporterSecrets, NeitherTokenNorPasswordShowsInAScrapeOrANote) {
  const std::string token = "tok-4f1d9c2e7b-secret";
  const std::string password = "pw-8c3e1a-secret";
  backend::StandInConfig config = liveFeed();
  config.http = [token](const backend::RecordedRequest& request) {
    if (request.target == "/api/v1/login") return answer(200, R"({"token":")" + token + "\"}");
    return answer(200, R"({"status":"ok"})");
  };
  config.feed.acceptToken = backend::onlyToken(token);
  TestBackend backend(config);
  ExporterConfig exporterConfig;
  exporterConfig.feed.login = {"acct-secret", password};
  TestExporter exporter(backend.server.port, exporterConfig);
  awaitOpenFeed(exporter);
  EXPECT_EQ(backend.request("/ws").target, "/ws?token=" + token);
  backend::publishFeed(backend.server, goldTick(2650.10, 2650.50));
  awaitSample(exporter.port(), "quotecheck_xauusd_ticks_total", [](double v) { return v >= 1; });
  backend::stopStandIn(backend.server);  // the feed ends: a note is written
  std::string all;
  for (std::string_view target : {"/metrics", "/", "/api/status", "/nothing"})
    all += clients::exchange(exporter.port(), clients::request("GET", std::string(target))).body;
  const auto deadline = Clock::now() + 30s;
  while (exporter.allNotes().empty() && Clock::now() < deadline) std::this_thread::sleep_for(20ms);
  all += exporter.allNotes();
  EXPECT_NE(exporter.allNotes(), "");
  for (const std::string& secret : {token, password}) {
    EXPECT_EQ(all.find(secret), std::string::npos) << secret;
    EXPECT_EQ(all.find(secret.substr(0, 8)), std::string::npos) << secret;
  }
}

TEST(ExporterTickFile, TodaysFileIsReadEveryIntervalNotOnTheScrape) {
  const fs::path dir = freshDirectory("exporter-tick-file");
  // The exporter names the file by the date at each look: the day's file and
  // the next day's are written alike, so that midnight during the test
  // changes nothing it sees.
  const std::time_t now = std::time(nullptr);
  const fs::path file = dir / (localDate(now) + ".json");
  const fs::path nextFile = dir / (localDate(now + 86400) + ".json");
  auto writeTicks = [&](int count) {
    std::string text = "[";
    for (int i = 0; i < count; ++i)
      text += (i ? "," : "") + goldTick(2650 + i, 2650.5 + i, 1765771200 + i);
    for (const fs::path& day : {file, nextFile}) {
      std::ofstream(day.string() + ".new") << text << "]";
      fs::rename(day.string() + ".new", day);
    }
  };
  writeTicks(3);
  ExporterConfig config;
  config.tickDirectory = dir.string();
  config.tickFileInterval = 50ms;
  TestExporter exporter(closedPort(), config);
  std::string text =
      awaitSample(exporter.port(), "quotecheck_tick_file_ticks", [](double v) { return v == 3; });
  EXPECT_EQ(sampleValue(text, "quotecheck_tick_file_readable"), 1);
  EXPECT_EQ(sampleValue(text, "quotecheck_tick_file_size_bytes"), fs::file_size(file));
  EXPECT_EQ(sampleValue(text, "quotecheck_tick_file_last_tick_timestamp_seconds"), 1765771202);
  EXPECT_EQ(text.find("quotecheck_tick_file_error_info{"), std::string::npos) << text;
  writeTicks(5);
  text =
      awaitSample(exporter.port(), "quotecheck_tick_file_ticks", [](double v) { return v == 5; });
  EXPECT_EQ(sampleValue(text, "quotecheck_tick_file_last_tick_timestamp_seconds"), 1765771204);
  fs::remove(file);
  fs::remove(nextFile);
  text = awaitSample(exporter.port(), "quotecheck_tick_file_readable",
                     [](double v) { return v == 0; });
  EXPECT_EQ(sampleValue(text, "quotecheck_tick_file_ticks"), 0);
  EXPECT_EQ(sampleValue(text, R"(quotecheck_tick_file_error_info{error="missing"})"), 1) << text;
  fs::remove_all(dir);
}

// What the man page promises when nothing is given: the command line's
// defaults (the web server's limits are held in web/http_server_test.cpp).
TEST(ExporterDefaults, AreTheDocumentedOnes) {
  const char* argv[] = {"quotecheck_exporter"};
  const ExporterOptionsParse parse = parseExporterOptions(1, argv);
  ASSERT_EQ(parse.action, ExporterAction::run) << parse.error;
  EXPECT_EQ(parse.options.host, "localhost");
  EXPECT_EQ(parse.options.port, 7999);
  EXPECT_EQ(parse.options.backendRoot, "");
  EXPECT_EQ(parse.options.tickFileInterval, 30s);
  EXPECT_EQ(parse.options.listen.host, "127.0.0.1");
  EXPECT_EQ(parse.options.listen.port, 7990);
  EXPECT_EQ(parse.options.historyLimit, 100u);  // blackbox_exporter's --history.limit
  const char* limited[] = {"quotecheck_exporter", "--history.limit", "7"};
  EXPECT_EQ(parseExporterOptions(3, limited).options.historyLimit, 7u);
  // What the log and the status page count with.
  const ExporterConfig config;
  EXPECT_EQ(config.historyLimit, 100u);
  EXPECT_EQ(config.watch.silenceAfter, 60s);
  EXPECT_EQ(config.watch.summaryInterval, 15min);
  EXPECT_EQ(config.watch.minuteLength, 60s);
  EXPECT_EQ(config.loginRefusalWindow, 60s);
}

TEST(ExporterServer, AnOversizedRequestIsTurnedAway) {
  TestExporter exporter(closedPort());
  clients::HttpRequest request = clients::request("GET", "/metrics");
  request.headers = {{"X-Padding", std::string(16 * 1024, 'a')}};
  auto reply = clients::exchange(exporter.port(), request);
  EXPECT_TRUE(reply.ec || reply.status >= 400) << reply.status;
  EXPECT_EQ(reply.body.find("# TYPE"), std::string::npos);
  // A body is never read: the connection ends with the answer.
  request = clients::request("GET", "/metrics", "a body is not taken");
  reply = clients::exchange(exporter.port(), request);
  EXPECT_EQ(reply.header("Connection"), "close");
  // The server goes on serving.
  EXPECT_NE(scrapeText(exporter.port()).find("# TYPE"), std::string::npos);
}

// A raw TCP client that holds its connection as it pleases.
struct RawClient {
  boost::asio::io_context io;
  boost::asio::ip::tcp::socket socket{io};
  explicit RawClient(unsigned short port) {
    socket.connect({boost::asio::ip::make_address("127.0.0.1"), port});
  }
  // What came until the server closed the connection, or 10 s passed.
  RawRead readToEnd() { return readUntilClosed(socket.native_handle(), 10s); }
};

TEST(ExporterServer, AClientThatTricklesItsRequestIsCutAtTheReadTimeout) {
  ExporterConfig config;
  config.limits.readTimeout = 300ms;
  TestExporter exporter(closedPort(), config);
  RawClient slow(exporter.port());
  boost::asio::write(slow.socket, boost::asio::buffer(std::string("GET /metrics HTTP/1.1\r\n")));
  // No answer ever comes: the connection is closed with the request unfinished.
  const RawRead answer = slow.readToEnd();
  EXPECT_FALSE(answer.timedOut()) << "the trickling client was still connected after 10 s";
  EXPECT_EQ(answer.data, "");
  EXPECT_NE(scrapeText(exporter.port()).find("# TYPE"), std::string::npos);
}

// The status JSON as a browser's or a script's GET has it.
// A login refused once, then feeds that each end with a normal close after
// a tick whose LP is markup: with --history.limit 2 the failure stays listed
// under the two latest sessions, and the LP and the backend's close reason
// reach the JSON whole and the page escaped.
TEST(ExporterStatus, TheSessionsAndTheLatestTickShowInTheJsonAndThePage) {
  const std::string lp = "<b>Kestrel & \"Co\"</b>";
  backend::StandInConfig backendConfig;
  int logins = 0;
  backendConfig.http = [&logins](const backend::RecordedRequest& request) {
    if (request.target == "/api/v1/login" && ++logins == 1) return answer(401, R"({"error":"no"})");
    return backend::defaultAnswer(request);
  };
  backendConfig.feed.acceptToken = backend::onlyToken("test-token");
  backendConfig.feed.script = {
      backend::text(tickMessage("XAUUSD", 2650.10, 2650.60, std::time(nullptr),
                                R"(<b>Kestrel & \"Co\"</b>)")),
      backend::closeFrame(1000, "bye <i>now</i>")};
  TestBackend backend(backendConfig);
  ExporterConfig config;
  config.historyLimit = 2;
  config.retryWaitScale = 0.01;
  TestExporter exporter(backend.server.port, config);
  // Three feeds opened: the failure has aged out of the latest two.
  awaitSample(exporter.port(), kOpened, [](double v) { return v >= 3; });
  const boost::json::value status = statusOf(exporter.port());
  const auto& sessions = status.at("sessions").as_array();
  ASSERT_EQ(sessions.size(), 3u) << status << "\n"
                                 << exporter.allNotes();  // the latest two, the failure kept
  for (std::size_t i = 0; i < 2; ++i) {
    const auto& end = sessions[i].at("end");
    EXPECT_EQ(end.at("reason"), "closed") << status;
    EXPECT_EQ(end.at("code").to_number<double>(), 1000);
    EXPECT_EQ(end.at("detail"), "the backend closed the feed with status 1000 (bye <i>now</i>)");
  }
  EXPECT_GT(sessions[0].at("start").to_number<double>(),
            sessions[1].at("start").to_number<double>());
  EXPECT_EQ(sessions[2].at("end").at("reason"), "login_failed") << status;
  EXPECT_EQ(sessions[2].at("end").at("words"), "the login gave no token");
  EXPECT_EQ(status.at("latest_tick").at("lp"), lp.c_str());
  EXPECT_EQ(status.at("latest_tick").at("bid").to_number<double>(), 2650.10);
  EXPECT_EQ(status.at("backend"), ("127.0.0.1:" + std::to_string(backend.server.port)).c_str());
  EXPECT_TRUE(status.at("tick_file").is_null());
  std::uint64_t ticks = 0;
  for (const auto& minute : status.at("minutes").as_array())
    ticks += static_cast<std::uint64_t>(minute.at("ticks").to_number<double>());
  EXPECT_GE(ticks, 3u);

  const std::string page = clients::exchange(exporter.port(), clients::request("GET", "/")).body;
  EXPECT_NE(page.find("&lt;b&gt;Kestrel &amp; &quot;Co&quot;&lt;/b&gt;"), std::string::npos)
      << page;
  EXPECT_NE(page.find("(bye &lt;i&gt;now&lt;/i&gt;)"), std::string::npos);
  EXPECT_EQ(page.find("<b>Kestrel"), std::string::npos);
  EXPECT_EQ(page.find("<i>now"), std::string::npos);
}

// A stop that comes as the backend drops the feed: once the stop has begun,
// the log says nothing more of the feed, and no next attempt. The farewell
// line is where the backend drops it, and the test waits there for the feed
// thread to have dealt with the end.
TEST(ExporterStop, NothingIsSaidOfTheFeedAfterTheFarewell) {
  auto backend = std::make_unique<TestBackend>(liveFeed());
  std::mutex lock;
  std::vector<std::string> notes;
  Exporter exporter;
  ExporterConfig config;
  config.feed.host = "127.0.0.1";
  config.feed.port = backend->server.port;
  config.feed.httpTimeout = 2s;
  config.feed.handshakeTimeout = 2s;
  config.listen = {"127.0.0.1", 0};
  config.note = [&](std::string_view line) {
    {
      std::lock_guard guard(lock);
      notes.emplace_back(line);
    }
    if (line != "stopping on SIGTERM") return;
    backend.reset();  // every connection dropped
    const auto deadline = Clock::now() + 30s;
    auto settled = [&] {
      const FeedState state = viewSessions(exporterMetrics(exporter).sessions, 0).state;
      return state == FeedState::waiting || state == FeedState::stopped;
    };
    while (!settled() && Clock::now() < deadline) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(settled()) << "the feed thread never dealt with the end";
  };
  ExporterStart start = startExporter(std::move(config));
  ASSERT_EQ(start.error, "");
  exporter = start.exporter;
  awaitSample(exporter.port, "quotecheck_feed_up", [](double v) { return v == 1; });
  {
    std::lock_guard guard(lock);
    notes.emplace_back("(stop)");
  }
  stopExporter(exporter, "stopping on SIGTERM");
  std::lock_guard guard(lock);
  const auto stop = std::find(notes.begin(), notes.end(), "(stop)");
  EXPECT_EQ(std::vector<std::string>(stop, notes.end()),
            (std::vector<std::string>{"(stop)", "stopping on SIGTERM"}));
}

// The log's watch against a live feed, its lengths shortened: a silence is
// told once, however long it lasts, and its end once; a summary comes on
// its interval.
TEST(ExporterLog, ASilenceIsToldOnceItsEndOnceAndSummariesComeOnTheirInterval) {
  TestBackend backend(liveFeed());
  ExporterConfig config;
  config.watch.silenceAfter = 3s;
  config.watch.silencePoll = 50ms;
  config.watch.minuteLength = 100ms;
  config.watch.summaryInterval = 2s;
  TestExporter exporter(backend.server.port, config);
  awaitOpenFeed(exporter);
  auto awaitNote = [&](const std::string& start, std::size_t from) -> std::size_t {
    const auto deadline = Clock::now() + 30s;
    for (;;) {
      {
        std::lock_guard guard(exporter.notesLock);
        for (std::size_t i = from; i < exporter.notes.size(); ++i)
          if (exporter.notes[i].starts_with(start)) return i;
      }
      if (Clock::now() > deadline) {
        ADD_FAILURE() << "no note starting " << start << "\n" << exporter.allNotes();
        return 0;
      }
      std::this_thread::sleep_for(10ms);
    }
  };
  backend::publishFeed(backend.server, goldTick(2650.10, 2650.50, std::time(nullptr)));
  backend::publishFeed(backend.server, tickMessage("EURUSD", 1.05, 1.06));
  backend::publishFeed(backend.server, tickMessage("EURUSD", 1.05, 1.06));
  awaitSample(exporter.port(), "quotecheck_feed_messages_total", [](double v) { return v == 3; });
  const std::size_t told = awaitNote("no XAUUSD for 3 s while 2 other messages came", 0);
  // Two summaries later (several of the watch's looks), the tick comes back.
  const std::size_t summary = awaitNote("last 2.0 s: ", told);
  awaitNote("last 2.0 s: ", summary + 1);
  backend::publishFeed(backend.server, goldTick(2650.20, 2650.60, std::time(nullptr)));
  awaitNote("XAUUSD again after ", told);
  const std::string notes = exporter.allNotes();
  std::size_t silences = 0;
  for (std::size_t at = 0;
       (at = notes.find("no XAUUSD for 3 s while 2 other messages came", at)) != std::string::npos;
       ++at)
    ++silences;
  EXPECT_EQ(silences, 1u) << notes;
  EXPECT_NE(notes.find("XAUUSD again after "), std::string::npos);
  EXPECT_NE(notes.find("s without a tick, 2 other messages meanwhile"), std::string::npos) << notes;
  const auto status = statusOf(exporter.port());
  // The status's minutes are the watch's too.
  EXPECT_NEAR(status.at("minutes").as_array()[1].at("start").to_number<double>() -
                  status.at("minutes").as_array()[0].at("start").to_number<double>(),
              0.1, 1e-3);
}

// A wrong --tick-root is told at the start, and each change after it.
TEST(ExporterLog, TheTickFileIsToldWhenItCannotBeReadAndAtEachChange) {
  const fs::path root = freshDirectory("exporter-tick-root");
  const fs::path dir = root / "ticks";
  const fs::path file = dir / (testDay() + ".json");
  ExporterConfig config;
  config.tickDirectory = dir.string();
  config.tickFileInterval = 20ms;
  TestExporter exporter(closedPort(), config);
  auto awaitNote = [&](const std::string& text) {
    const auto deadline = Clock::now() + 30s;
    while (exporter.allNotes().find(text) == std::string::npos && Clock::now() < deadline)
      std::this_thread::sleep_for(10ms);
    EXPECT_NE(exporter.allNotes().find(text), std::string::npos) << text << "\n"
                                                                 << exporter.allNotes();
  };
  const std::string named = "tick file " + file.string();
  awaitNote(named + ": missing: no directory " + dir.string() + " (check --tick-root)");
  fs::create_directories(dir);
  awaitNote(named + ": missing: not written yet today");
  // Written aside and moved in whole, as the backend does: a watch that looked
  // at a half-written file would tell another count.
  std::ofstream(file.string() + ".part")
      << "[" << goldTick(2650, 2650.5) << "," << goldTick(2651, 2651.5) << "]";
  fs::rename(file.string() + ".part", file);
  awaitNote(named + " readable now, 2 ticks");
  fs::remove(file);
  fs::create_directory(file);
  awaitNote(named + ": not a regular file");
  auto status = statusOf(exporter.port());
  EXPECT_EQ(status.at("tick_file").at("error"), "not_a_file");
  EXPECT_EQ(status.at("tick_file").at("readable"), false);
  // The scrape names the same error, in one series.
  const std::string notAFile = R"(quotecheck_tick_file_error_info{error="not_a_file"})";
  const std::string text = awaitScrape(exporter.port(), [&](const std::string& scrape) {
    return sampleValue(scrape, notAFile) == 1;
  });
  EXPECT_EQ(sampleValue(text, notAFile), 1) << text;
  EXPECT_EQ(text.find("quotecheck_tick_file_error_info{"),
            text.rfind("quotecheck_tick_file_error_info{"));
  // Each told once.
  const std::string notes = exporter.allNotes();
  EXPECT_EQ(notes.find(named + ": missing: no directory"),
            notes.rfind(named + ": missing: no directory"));
  fs::remove_all(root);
}

}  // namespace
}  // namespace quotecheck
