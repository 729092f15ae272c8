// The demo backend's price scenarios weighed by the quote judge: first the
// market alone, moved by a made-up clock for hours (the realistic day and
// the plain walk must show no fault, each fault scenario its fault); then
// each flag through a running backend and a real feed connection.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "demo_backend.hpp"
#include "json/tick_decode.hpp"
#include "price_script.hpp"
#include "run/quote_judge.hpp"
#include "support/backend_clients.hpp"
#include "support/finding_counts.hpp"

namespace quotecheck::backend {
namespace {

using namespace clients;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// What the judge found over a feed, and the feed's own extremes.
struct Seen {
  int ticks = 0;
  FindingCounts counts;
  double longestStill = 0;  // seconds
  double widestRatio = 0;
  double longestGap = 0;  // seconds between two XAUUSD ticks

  void add(const QuoteFindings& f, double gap) {
    ++ticks;
    countFindings(counts, f);
    longestStill = std::max(longestStill, f.unchangedSeconds);
    widestRatio = std::max(widestRatio, f.spreadRatio.value_or(0));
    longestGap = std::max(longestGap, gap);
  }
};

// The market's moves at four a second for `seconds`, XAUUSD's quotes judged
// as received at the move's own time.
Seen playMarket(const DemoCommand& command, double seconds) {
  const DemoOptions& o = command.options;
  QuoteEngine engine = makeQuoteEngine({.xauusdStep = o.step, .seed = 7});
  PriceScript script;
  script.config = {.scenario = o.scenario,
                   .frozenAfter = std::chrono::duration<double>(o.after).count(),
                   .spikeEvery = o.spikeEvery,
                   .spreadTimes = static_cast<double>(o.spreadTimes),
                   .spreadAfter = static_cast<double>(o.spreadAfter.count())};
  QuoteJudge judge;
  Seen seen;
  double last = 0;
  for (int move = 0; move < seconds * 4; ++move) {
    double elapsed = move / 4.0;
    std::int64_t stamp = 1'800'000'000 + move / 4;
    for (const MarketTick& tick : scriptedQuotes(script, engine, elapsed, stamp)) {
      if (tick.Symbol != "XAUUSD") continue;
      seen.add(judgeQuote(judge, quoteSample(tick, elapsed)), seen.ticks ? elapsed - last : 0);
      last = elapsed;
    }
  }
  return seen;
}

DemoCommand command(std::vector<std::string_view> args) {
  DemoCommand c = parseDemoCommand(args);
  EXPECT_EQ(c.error, "");
  return c;
}

// Hours of the realistic day and of the plain walk: nothing the judge calls
// a fault, though the day holds its quiet spells (25 s), pauses (6 s), short
// widenings (3 times) and a jump of 0.6% every ten minutes.
TEST(DemoPrices, HealthyMarketsShowNoFaultForHours) {
  Seen day = playMarket(command({"--realistic"}), 4 * 3600);
  EXPECT_EQ(day.counts.frozen, 0);
  EXPECT_EQ(day.counts.blowouts, 0);
  EXPECT_EQ(day.counts.outliers, 0);
  EXPECT_EQ(day.counts.earlierStamps, 0);
  EXPECT_EQ(day.counts.duplicates, 0);
  EXPECT_EQ(day.counts.crossed, 0);
  EXPECT_EQ(day.counts.levelShifts, 24);  // every jump, and nothing else
  EXPECT_GE(day.longestStill, 24);
  EXPECT_LT(day.longestStill, 30);
  EXPECT_GE(day.longestGap, 6);
  EXPECT_GE(day.widestRatio, 2.5);

  Seen walk = playMarket(command({}), 4 * 3600);
  EXPECT_GT(walk.ticks, 20000);
  EXPECT_EQ(walk.counts.frozen + walk.counts.blowouts + walk.counts.outliers +
                walk.counts.levelShifts + walk.counts.earlierStamps + walk.counts.duplicates +
                walk.counts.crossed,
            0);
}

// The realistic jump moves the walk's anchor with its price, so that the
// walk's pull towards the anchor does not draw it back: up in the first
// cycle, down again in the next.
TEST(DemoPrices, TheRealisticJumpStays) {
  QuoteEngine engine = makeQuoteEngine({.xauusdStep = 0.10, .seed = 7});
  PriceScript script;
  script.config.scenario = Scenario::Realistic;
  const QuoteWalk& gold = engine.walks.front();
  ASSERT_EQ(gold.spec.symbol, "XAUUSD");
  auto playUntil = [&](double seconds) {
    static int move = 0;
    for (; move / 4.0 < seconds; ++move) scriptedQuotes(script, engine, move / 4.0, move / 4);
  };
  playUntil(299);
  EXPECT_EQ(gold.spec.start, 2650);
  playUntil(301);
  EXPECT_DOUBLE_EQ(gold.spec.start, 2650 * 1.006);
  playUntil(899);
  EXPECT_DOUBLE_EQ(gold.spec.start, 2650 * 1.006);
  playUntil(901);
  EXPECT_DOUBLE_EQ(gold.spec.start, 2650);
}

TEST(DemoPrices, EachFaultScenarioShowsItsFault) {
  Seen frozen = playMarket(command({"--frozen-after", "60"}), 600);
  EXPECT_NEAR(frozen.longestStill, 600 - 60, 1);  // from the last change before the 60th second
  EXPECT_GT(frozen.counts.frozen, 4 * 500);
  EXPECT_EQ(frozen.counts.outliers + frozen.counts.blowouts, 0);

  Seen spikes = playMarket(command({"--spike-every", "20"}), 600);
  EXPECT_EQ(spikes.counts.outliers, spikes.ticks / 20);
  EXPECT_EQ(spikes.counts.levelShifts + spikes.counts.blowouts + spikes.counts.frozen, 0);

  Seen wide = playMarket(command({"--spread-times", "100"}), 3600);
  EXPECT_GT(wide.counts.blowouts, wide.ticks * 9 / 10);  // all but the first minute's
  EXPECT_GE(wide.widestRatio, 60);
  EXPECT_EQ(wide.counts.outliers + wide.counts.frozen, 0);

  Seen backwards = playMarket(command({"--stamps-backwards"}), 600);
  EXPECT_GT(backwards.counts.earlierStamps, 500);
  EXPECT_EQ(backwards.counts.outliers + backwards.counts.blowouts + backwards.counts.frozen, 0);
}

// A running backend, its feed read by a real client: the judge takes each
// XAUUSD tick as received, its receipt time in the backend's scaled seconds.
struct LiveFeed {
  LiveFeed(std::vector<std::string_view> args, double timeScale) : scale(timeScale) {
    char pattern[] = "/tmp/quotecheck-prices-XXXXXX";
    root = ::mkdtemp(pattern);
    DemoOptions options = command(std::move(args)).options;
    options.port = 0;
    options.root = root;
    options.rate = 50;
    options.seed = 5;
    options.timeScale = timeScale;
    DemoStart start = startDemo(options);
    EXPECT_EQ(start.error.text, "");
    backend = start.backend;
    HttpReply r = exchange(backend.port, request("POST", "/api/v1/login",
                                                 R"({"account_number":"demo-user",)"
                                                 R"("password":"tulipfox"})"));
    std::string_view body = r.body;
    std::string token(body.substr(10, body.find('"', 10) - 10));
    EXPECT_FALSE(client.open(backend.port, "/ws?token=" + token)) << r.body;
    opened = std::chrono::steady_clock::now();
  }
  ~LiveFeed() {
    stopDemo(backend);
    fs::remove_all(root);
  }

  // Reads until `marketSeconds` have passed on the scaled clock, every
  // message within a wide bound.
  void readFor(double marketSeconds) {
    double last = 0;
    for (;;) {
      error_code ec;
      bool timedOut = false;
      std::string message = client.readWithin(10s, ec, timedOut);
      ASSERT_FALSE(timedOut) << "no message within 10 s";
      ASSERT_FALSE(ec) << ec.message();
      double now =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - opened).count() * scale;
      TickDecode decoded = decodeTick(message);
      ASSERT_EQ(decoded.error, "") << message;
      if (decoded.tick.Symbol == "XAUUSD") {
        ticks.push_back(decoded.tick);
        seen.add(judgeQuote(judge, quoteSample(decoded.tick, now)), seen.ticks ? now - last : 0);
        last = now;
      }
      if (now >= marketSeconds) return;
    }
  }

  double scale;
  fs::path root;
  DemoBackend backend;
  WsClient client;
  std::chrono::steady_clock::time_point opened;
  QuoteJudge judge;
  Seen seen;
  std::vector<MarketTick> ticks;
};

TEST(DemoPricesLive, FrozenAfterHoldsBidAndAskWhileTicksGoOn) {
  LiveFeed feed({"--frozen-after", "2"}, 20);
  feed.readFor(60);
  ASSERT_GT(feed.ticks.size(), 20u);
  const MarketTick& last = feed.ticks.back();
  auto still = std::count_if(feed.ticks.begin(), feed.ticks.end(), [&](const MarketTick& t) {
    return t.Bid == last.Bid && t.Ask == last.Ask;
  });
  EXPECT_GT(still, 20);
  EXPECT_GE(feed.judge.state.unchangedSeconds, 40);
  EXPECT_GT(feed.seen.counts.frozen, 0);
  EXPECT_EQ(feed.seen.counts.duplicates, 0);
}

TEST(DemoPricesLive, SpikeEveryNthTickIsAnOutlier) {
  LiveFeed feed({"--spike-every", "10"}, 1);
  while (feed.seen.ticks < 100) ASSERT_NO_FATAL_FAILURE(feed.readFor(0));
  auto spikes = std::count_if(feed.ticks.begin(), feed.ticks.end(),
                              [&](const MarketTick& t) { return t.Bid > 2650 * 1.05; });
  EXPECT_GE(spikes, 9);
  EXPECT_GE(feed.seen.counts.outliers, spikes - 1);  // the last may still await its verdict
  EXPECT_EQ(feed.seen.counts.levelShifts, 0);
}

TEST(DemoPricesLive, SpreadTimesWidensAfterAMinuteAndStaysABlowout) {
  LiveFeed feed({"--spread-times", "100"}, 20);
  feed.readFor(150);
  ASSERT_GT(feed.ticks.size(), 40u);
  EXPECT_LE(feed.ticks.front().Spread, 0.6 + 1e-9);
  EXPECT_GE(feed.ticks.back().Spread, 30);
  EXPECT_GT(feed.seen.counts.blowouts, 0);
  // Still a blowout at the end: the reference did not learn it.
  EXPECT_GE(feed.judge.state.spreadRatio.value_or(0), 50);
  EXPECT_LE(feed.judge.state.referenceSpread.value_or(0), 0.6);
}

TEST(DemoPricesLive, StampsBackwardsAreEarlierThanTheTickBefore) {
  LiveFeed feed({"--stamps-backwards"}, 1);
  feed.readFor(2.5);
  EXPECT_GE(feed.seen.counts.earlierStamps, 1);
  for (std::size_t i = 1; i < feed.ticks.size(); ++i)
    EXPECT_LE(feed.ticks[i].Timestamp, feed.ticks[i - 1].Timestamp) << i;
}

// Half the realistic day, 30 times faster: its quiet spell, pause, widening
// and jump arrive, and the judge finds no fault in them (the frozen check
// depends on receipt times, which a loaded machine stretches; the hours
// above hold it).
TEST(DemoPricesLive, RealisticDayHasItsEventsAndNoFault) {
  LiveFeed feed({"--realistic"}, 30);
  feed.readFor(340);
  std::size_t longestRun = 0, run = 0;
  for (std::size_t i = 1; i < feed.ticks.size(); ++i) {
    bool same =
        feed.ticks[i].Bid == feed.ticks[i - 1].Bid && feed.ticks[i].Ask == feed.ticks[i - 1].Ask;
    run = same ? run + 1 : 0;
    longestRun = std::max(longestRun, run);
  }
  EXPECT_GE(longestRun, 10u);  // the quiet spell
  EXPECT_GE(feed.seen.longestGap, 4);
  EXPECT_GE(feed.seen.widestRatio, 2.5);
  double first = feed.ticks.front().Bid, lastBid = feed.ticks.back().Bid;
  EXPECT_GT(std::abs(lastBid / first - 1), 0.003) << first << " -> " << lastBid;
  EXPECT_EQ(feed.seen.counts.levelShifts, 1);
  EXPECT_EQ(feed.seen.counts.outliers + feed.seen.counts.blowouts + feed.seen.counts.earlierStamps +
                feed.seen.counts.duplicates + feed.seen.counts.crossed,
            0);
}

}  // namespace
}  // namespace quotecheck::backend
