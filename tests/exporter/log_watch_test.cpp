// What the log's watch says, at moments the test gives: a silence told once
// and its end once, the summary on the quarter hour with the ticks, the
// longest gap and the sessions of its quarter, and the market's changes.
#include <gtest/gtest.h>

#include "exporter/exporter.hpp"
#include "exporter/log_watch.hpp"
#include "market/market_schedule.hpp"

namespace quotecheck {
namespace {

using namespace std::chrono_literals;

constexpr double kT0 = 1800000000;  // on a quarter hour: 2027-01-15 08:00:00 UTC

struct Silences {
  TickHistory history;
  Clock::time_point steadyT0{std::chrono::hours(1000)};
  SilenceWatch watch;

  explicit Silences(double startedAfter = 0) {
    startTickHistory(history, kT0 + startedAfter, at(startedAfter));
  }
  Clock::time_point at(double after) const {
    return steadyT0 +
           std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(after));
  }
  void tickAt(double after, std::uint64_t otherMessages) {
    MarketTick tick;
    recordTickInHistory(history, tick, kT0 + after, at(after), otherMessages);
  }
  std::vector<std::string> linesAt(double after, std::uint64_t otherMessages) {
    std::vector<std::string> lines;
    watchSilence(watch, viewTickHistory(history), otherMessages, at(after), 60s, lines);
    return lines;
  }
};

using Lines = std::vector<std::string>;

TEST(SilenceWatch, ASilenceIsToldOnceAndItsEndOnce) {
  Silences s;
  s.tickAt(0, 0);
  EXPECT_EQ(s.linesAt(59.9, 3), Lines{});
  EXPECT_EQ(s.linesAt(60, 5), Lines{"no XAUUSD for 60 s while 5 other messages came"});
  for (double later : {60.5, 61.0, 62.0, 120.0, 600.0})
    EXPECT_EQ(s.linesAt(later, 5), Lines{}) << later;
  s.tickAt(630.25, 9);
  EXPECT_EQ(s.linesAt(630.5, 9),
            Lines{"XAUUSD again after 630.2 s without a tick, 9 other messages meanwhile"});
  EXPECT_EQ(s.linesAt(631, 9), Lines{});
  // The next silence is told again, counted from its own last tick.
  EXPECT_EQ(s.linesAt(690.25, 12), Lines{"no XAUUSD for 60 s while 3 other messages came"});
  EXPECT_EQ(s.linesAt(691, 12), Lines{});
}

// A long wait that ended between two looks is still told, once; the start
// counts as the last tick until one comes.
TEST(SilenceWatch, AWaitThatEndedBeforeTheWatchLookedIsToldOnce) {
  Silences s;
  s.tickAt(75, 2);  // 75 s after the start, the watch not having looked
  EXPECT_EQ(s.linesAt(76, 2),
            Lines{"XAUUSD again after 75.0 s without a tick, 2 other messages meanwhile"});
  EXPECT_EQ(s.linesAt(77, 2), Lines{});
  Silences never;
  EXPECT_EQ(never.linesAt(60, 0), Lines{"no XAUUSD for 60 s while 0 other messages came"});
}

TEST(Summary, ComesOnEachQuarterHourOfTheWallClock) {
  const struct {
    double now;  // past kT0
    double next;
  } cases[] = {{0, 900}, {1, 900}, {443, 900}, {899.999, 900}, {900, 1800}, {2000, 2700}};
  for (const auto& c : cases) EXPECT_EQ(nextSummaryAt(kT0 + c.now, 15min), kT0 + c.next) << c.now;
  const LogWatchSettings defaults;
  EXPECT_EQ(defaults.summaryInterval, 15min);
  EXPECT_EQ(defaults.silenceAfter, 60s);
  EXPECT_EQ(defaults.minuteLength, 60s);
  EXPECT_EQ(ExporterConfig{}.watch.summaryInterval, 15min);
}

TEST(Summary, CountsTheTicksTheLongestGapAndTheSessionsOfItsQuarter) {
  Silences s(-100);
  s.tickAt(-30, 0);  // before the quarter: not its tick, but its wait counts from here
  for (double at : {100, 101, 102}) s.tickAt(at, 0);
  s.tickAt(402, 0);  // 300 s after the one before
  s.tickAt(899, 0);  // 497 s: the longest
  s.tickAt(900, 0);  // the next quarter's
  SessionHistory sessions;
  noteSessionEnded(sessions, {kT0 - 100, 50, false, feedEnd({FeedEndCause::readError, 0, ""})}, 0);
  noteSessionEnded(sessions, {kT0 + 100, 200, false, feedEnd({FeedEndCause::closeFrame, 1000, ""})},
                   0);
  noteSessionEnded(sessions, {kT0 + 400, 10, false, attemptEnd(AttemptOutcome::refused, "")}, 0);
  noteFeedOpened(sessions, kT0 + 420);
  const std::string line = summaryLine(viewTickHistory(s.history),
                                       viewSessions(sessions, kT0 + 900), 60s, kT0, kT0 + 900);
  EXPECT_EQ(line,
            "last 15 min: 5 XAUUSD ticks, longest gap 8 min 17 s, 2 feed sessions ended "
            "(1 failed), feed open");
  // The quarter after, still silent at its end: the wait so far is its gap.
  const std::string next = summaryLine(
      viewTickHistory(s.history), viewSessions(sessions, kT0 + 1800), 60s, kT0 + 900, kT0 + 1800);
  EXPECT_EQ(next,
            "last 15 min: 1 XAUUSD tick, longest gap 15 min, 0 feed sessions ended (0 failed), "
            "feed open");
  // The first, from the start within the quarter.
  EXPECT_EQ(summaryLine(viewTickHistory(s.history), viewSessions(sessions, kT0 + 900), 60s,
                        kT0 + 420, kT0 + 900)
                .substr(0, 22),
            "last 8 min: 1 XAUUSD t");
}

TEST(MarketLines, OnlyAnOpenOrACloseIsTold) {
  MarketScheduleParse parse = parseMarketSchedule(
      "zone UTC\nopen Mon 00:00 Mon 22:00\nopen Tue 00:00 Tue 22:00\nopen Fri 00:00 Fri 22:00\n"
      "holiday 2027-01-18 Martin Luther King Jr. Day\n");
  ASSERT_EQ(parse.error, "");
  MarketClockLoad load = loadMarketClock(parse.schedule);
  ASSERT_TRUE(load.clock) << load.error;
  auto at = [](int day, int hour, int minute) {
    return SysSeconds{std::chrono::sys_days{std::chrono::year{2027} / 1 / day} +
                      std::chrono::hours(hour) + std::chrono::minutes(minute)};
  };
  std::optional<MarketState> before;
  EXPECT_EQ(watchMarket(before, *load.clock, at(15, 12, 0)), "");  // the start: no change
  EXPECT_EQ(watchMarket(before, *load.clock, at(15, 21, 59)), "");
  EXPECT_EQ(
      watchMarket(before, *load.clock, at(15, 22, 0)),
      "market closed (Martin Luther King Jr. Day) until Tue 2027-01-19 00:00 UTC (00:00 UTC)");
  EXPECT_EQ(watchMarket(before, *load.clock, at(17, 12, 0)), "");
  EXPECT_EQ(watchMarket(before, *load.clock, at(19, 0, 0)).substr(0, 17), "market open until");
}

}  // namespace
}  // namespace quotecheck
