// The last hour's ticks as the feed thread writes them and the status page,
// the status JSON and the log read them, at moments the test gives: the
// ticks and the oldest quote of each minute, the long waits, the LP kept,
// no allocation on a tick and no tick ever read half written.
#define QUOTECHECK_DEFINE_ALLOCATION_COUNTER
#include "support/allocation_count.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "exporter/tick_history.hpp"

namespace quotecheck {
namespace {

using namespace std::chrono_literals;

// A moment on a quarter hour (and so on a minute): 2027-01-15 08:00:00 UTC.
constexpr double kT0 = 1800000000;

// A history started `startedAfter` seconds past kT0, fed ticks at moments
// given in seconds past kT0, on both clocks alike.
struct HistoryAt {
  TickHistory history;
  Clock::time_point steadyT0{std::chrono::hours(1000)};
  std::uint64_t otherMessages = 0;

  explicit HistoryAt(double startedAfter = 0, std::chrono::milliseconds longWait = 60s) {
    history.longWait = longWait;
    startTickHistory(history, kT0 + startedAfter, steadyAt(startedAfter));
  }
  Clock::time_point steadyAt(double after) const {
    return steadyT0 +
           std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(after));
  }
  void tickAt(double after, std::string lp = "LMAX", double bid = 2650) {
    MarketTick tick;
    tick.Symbol = "XAUUSD";
    tick.Bid = bid;
    tick.Ask = bid + 0.5;
    tick.Spread = 0.5;
    tick.Timestamp = static_cast<std::int64_t>(kT0 + after);
    tick.LP = std::move(lp);
    recordTickInHistory(history, tick, kT0 + after, steadyAt(after), otherMessages);
  }
  // The minutes up to the one holding `now`, the last `count` of them.
  std::vector<MinuteRow> lastRows(double now, std::size_t count) const {
    const MinuteRows rows =
        minuteRows(viewTickHistory(history), 60s, minuteOf(kT0 + now, 60s), kT0 + now);
    return {rows.end() - static_cast<std::ptrdiff_t>(count), rows.end()};
  }
};

TEST(TickHistory, EachMinuteHoldsItsTicksAndTheOldestTheQuoteGrew) {
  HistoryAt feed(10);  // started 10 s into the first minute
  for (double at : {11, 12, 13}) feed.tickAt(at);
  for (double at : {150, 151}) feed.tickAt(at);  // after 137 s without one
  const struct {
    double start;  // past kT0
    std::uint64_t ticks;
    std::optional<double> oldest;
  } expected[] = {
      {-60, 0, std::nullopt},  // before the start: nothing known
      {0, 3, 47},              // 13 s to the minute's end
      {60, 0, 107},            // no tick: the quote of 13 s ages on
      {120, 2, 137},           // the wait that ended at 150 s
      {180, 0, 49},            // up to now, 200 s
  };
  const std::vector<MinuteRow> rows = feed.lastRows(200, std::size(expected));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(expected[i].start);
    EXPECT_EQ(rows[i].start, kT0 + expected[i].start);
    EXPECT_EQ(rows[i].ticks, expected[i].ticks);
    EXPECT_EQ(rows[i].maxQuoteAge, expected[i].oldest);
  }
  const TickHistoryView view = viewTickHistory(feed.history);
  EXPECT_EQ(view.ticks, 5u);
  ASSERT_TRUE(view.latest);
  EXPECT_EQ(view.latest->received, kT0 + 151);
  EXPECT_EQ(view.latest->stamp, static_cast<std::int64_t>(kT0 + 151));
}

// An hour later the ring's slots hold new minutes: none of the old ones
// shows under a new minute's name.
TEST(TickHistory, AMinuteAnHourOldIsNotTakenForTodaysSameSlot) {
  HistoryAt feed;
  feed.tickAt(5);
  feed.tickAt(3600 + 70);  // the slot of minute 1, an hour on
  const std::vector<MinuteRow> rows = feed.lastRows(3600 + 70, 2);
  EXPECT_EQ(rows[0].ticks, 0u);  // minute 60, whose slot held minute 0
  EXPECT_EQ(rows[1].ticks, 1u);
  EXPECT_EQ(rows[1].maxQuoteAge, 3600 + 65);
}

TEST(TickHistory, AWaitOfTheLimitOrMoreIsKeptWithTheOtherMessagesMeanwhile) {
  HistoryAt feed(0, 60s);
  feed.otherMessages = 5;
  feed.tickAt(1);
  feed.otherMessages = 12;
  feed.tickAt(60);  // 59 s: short of the limit
  EXPECT_EQ(viewTickHistory(feed.history).longWait.endedAt, 0);
  feed.otherMessages = 30;
  feed.tickAt(120);  // exactly the limit
  const LongWait wait = viewTickHistory(feed.history).longWait;
  EXPECT_EQ(wait.endedAt, kT0 + 120);
  EXPECT_EQ(wait.seconds, 60);
  EXPECT_EQ(wait.otherMessages, 18u);
}

TEST(TickHistory, TheLpIsKeptToItsFirst64BytesCutAtACharactersStart) {
  const struct {
    std::string lp;
    std::string kept;
  } cases[] = {
      {"LMAX", "LMAX"},
      {std::string(64, 'a'), std::string(64, 'a')},
      {std::string(70, 'a'), std::string(64, 'a')},
      {std::string(63, 'a') + "\xC3\xA9", std::string(63, 'a')},  // é would end past 64
      {"\xF0\x9F\x92\xB0" + std::string(62, 'b'), "\xF0\x9F\x92\xB0" + std::string(60, 'b')},
  };
  for (const auto& c : cases) {
    HistoryAt feed;
    feed.tickAt(1, c.lp);
    EXPECT_EQ(viewTickHistory(feed.history).latest->lpText(), c.kept) << c.lp;
  }
}

TEST(TickHistory, ATickCostsNoAllocation) {
  if (!QUOTECHECK_COUNTS_ALLOCATIONS) GTEST_SKIP() << "allocations not counted here";
  HistoryAt feed;
  MarketTick tick;
  tick.LP = std::string(100, 'p');  // past any string's own room
  const long before = test::heapAllocations.load();
  for (int i = 0; i < 5000; ++i)
    recordTickInHistory(feed.history, tick, kT0 + i, feed.steadyAt(i), 0);
  EXPECT_EQ(test::heapAllocations.load() - before, 0);
}

// The feed thread writes without a lock while pages read: every view is of
// one moment, each tick whole and the minutes' counts adding up.
TEST(TickHistory, AReaderNeverSeesATickHalfWritten) {
  HistoryAt feed;
  constexpr int kTicks = 200000;
  std::atomic<bool> done{false};
  std::thread writer([&] {
    MarketTick tick;
    for (int i = 1; i <= kTicks; ++i) {
      tick.Bid = i;
      tick.Ask = i + 1;
      tick.Spread = 1;
      tick.Timestamp = i;
      tick.LP = i % 2 ? "odd-provider" : "even";
      // 10 ms apart: 2000 s in all, within the hour the ring holds.
      recordTickInHistory(feed.history, tick, kT0 + i * 0.01, feed.steadyAt(i * 0.01), 0);
    }
    done = true;
  });
  int views = 0, bad = 0;
  while (!done || views == 0) {
    const TickHistoryView view = viewTickHistory(feed.history);
    ++views;
    if (!view.latest) continue;
    const LatestTick& t = *view.latest;
    std::uint64_t inMinutes = 0;
    for (const MinuteTicks& m : view.minutes) inMinutes += m.minute >= 0 ? m.ticks : 0;
    const bool whole = t.ask == t.bid + 1 && static_cast<double>(t.stamp) == t.bid &&
                       t.bid == static_cast<double>(view.ticks) &&
                       t.lpText() == (view.ticks % 2 ? "odd-provider" : "even") &&
                       inMinutes == view.ticks;
    if (!whole) ++bad;
  }
  writer.join();
  EXPECT_EQ(bad, 0) << "of " << views << " views";
  EXPECT_EQ(viewTickHistory(feed.history).ticks, static_cast<std::uint64_t>(kTicks));
}

}  // namespace
}  // namespace quotecheck
