// The market's state at chosen moments: the clock is the argument.
#include "market/market_clock.hpp"
#include "market/market_test_clock.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace quotecheck {
namespace {

using std::chrono::seconds;
using namespace test;

// The default before the trading year came, as a file: its whole days keep
// their meaning (25 December closed from midnight, not from the evening
// before), and every moment is as it was; the texts now name the reason.
const char* const kFormerDefaultWeek =
    "zone America/New_York\n"
    "open Sun 18:00 Mon 17:00\n"
    "open Mon 18:00 Tue 17:00\n"
    "open Tue 18:00 Wed 17:00\n"
    "open Wed 18:00 Thu 17:00\n"
    "open Thu 18:00 Fri 17:00\n"
    "closed 12-25\n"
    "closed 01-01\n";

TEST(MarketClock, TheFormerDefaultWeekAsAFile) {
  expectMoments(
      clockFrom(kFormerDefaultWeek),
      {
          {"Wednesday morning in New York", utc(2026, 1, 14, 15, 0), true, true, ""},
          {"the daily pause in winter, 17:30 EST", utc(2026, 1, 13, 22, 30), false, false,
           "market closed (daily pause) until Tue 2026-01-13 18:00 EST (23:00 UTC)"},
          {"the pause's last second", utc(2026, 1, 13, 22, 59) + seconds(59), false, false,
           "market closed (daily pause) until Tue 2026-01-13 18:00 EST (23:00 UTC)"},
          {"the pause in summer, 17:30 EDT", utc(2026, 7, 14, 21, 30), false, false,
           "market closed (daily pause) until Tue 2026-07-14 18:00 EDT (22:00 UTC)"},
          {"22:30 UTC in summer is after the pause", utc(2026, 7, 14, 22, 30), true, true, ""},
          {"Saturday", utc(2026, 1, 17, 12, 0), false, false,
           "market closed (weekend) until Sun 2026-01-18 18:00 EST (23:00 UTC)"},
          {"Sunday a minute before the open", utc(2026, 1, 18, 22, 59), false, false,
           "market closed (weekend) until Sun 2026-01-18 18:00 EST (23:00 UTC)"},
          {"Sunday at the open: the grace", utc(2026, 1, 18, 23, 0), true, false,
           "market open, quotes expected from Sun 2026-01-18 18:05 EST (23:05 UTC)"},
          {"the grace's last second", utc(2026, 1, 18, 23, 4) + seconds(59), true, false,
           "market open, quotes expected from Sun 2026-01-18 18:05 EST (23:05 UTC)"},
          {"Sunday after the grace", utc(2026, 1, 18, 23, 5), true, true, ""},
          {"after the pause, within the grace", utc(2026, 1, 13, 23, 1), true, false,
           "market open, quotes expected from Tue 2026-01-13 18:05 EST (23:05 UTC)"},
          {"Friday at the close", utc(2026, 1, 16, 22, 0), false, false,
           "market closed (weekend) until Sun 2026-01-18 18:00 EST (23:00 UTC)"},
          {"Friday a second before the close", utc(2026, 1, 16, 21, 59) + seconds(59), true, true,
           ""},
          {"Sunday evening in summer: its own day in UTC", utc(2026, 7, 12, 21, 0), false, false,
           "market closed (weekend) until Sun 2026-07-12 18:00 EDT (22:00 UTC)"},
          {"25 December, a Friday", utc(2026, 12, 25, 15, 0), false, false,
           "market closed (holiday) until Sun 2026-12-27 18:00 EST (23:00 UTC)"},
          {"24 December in the evening", utc(2026, 12, 24, 23, 30), true, true, ""},
          {"24 December in New York, 25 December in UTC", utc(2026, 12, 25, 2, 0), true, true, ""},
          {"1 January, a Wednesday: closed to midnight in New York", utc(2025, 1, 1, 15, 0), false,
           false, "market closed (holiday) until Thu 2025-01-02 00:00 EST (05:00 UTC)"},
      });
}

TEST(MarketClock, NextChangeIsTheCloseWhileOpen) {
  const MarketClock clock = clockFrom(kFormerDefaultWeek);
  EXPECT_EQ(marketStateAt(clock, utc(2026, 1, 14, 15, 0), seconds(300)).nextChange,
            utc(2026, 1, 14, 22, 0));
  EXPECT_EQ(marketStateAt(clock, utc(2024, 12, 31, 23, 30), seconds(300)).nextChange,
            utc(2025, 1, 1, 5, 0));
  // The change to summer time on Sunday 8 March 2026 comes between.
  EXPECT_EQ(marketStateAt(clock, utc(2026, 3, 7, 12, 0), seconds(300)).nextChange,
            utc(2026, 3, 8, 22, 0));
}

// On the Sunday summer time ends, 01:00 to 02:00 comes twice in New York: a
// session from 01:30 closes when the clock goes back to 01:00 and opens again.
TEST(MarketClock, TheHourThatComesTwice) {
  const MarketClock clock = clockFrom("zone America/New_York\nopen Sun 01:30 Sun 03:00\n");
  const MarketState first = marketStateAt(clock, utc(2026, 11, 1, 5, 45), seconds(0));
  EXPECT_TRUE(first.open);
  EXPECT_EQ(first.nextChange, utc(2026, 11, 1, 6, 0));
  const MarketState between = marketStateAt(clock, utc(2026, 11, 1, 6, 10), seconds(0));
  EXPECT_FALSE(between.open);
  EXPECT_EQ(between.nextChange, utc(2026, 11, 1, 6, 30));
  EXPECT_EQ(marketStateText(clock, between),
            "market closed (weekend) until Sun 2026-11-01 01:30 EST (06:30 UTC)");
}

TEST(MarketClock, GraceIsTheOption) {
  const MarketClock clock = clockOf(defaultMarketSchedule());
  EXPECT_TRUE(marketStateAt(clock, utc(2026, 1, 18, 23, 0), seconds(0)).quotesExpected);
  EXPECT_FALSE(marketStateAt(clock, utc(2026, 1, 18, 23, 9), seconds(600)).quotesExpected);
  EXPECT_TRUE(marketStateAt(clock, utc(2026, 1, 18, 23, 10), seconds(600)).quotesExpected);
}

TEST(MarketClock, ACustomFile) {
  expectMoments(clockFrom("# London, weekdays, Good Friday off\n"
                          "zone Europe/London\n"
                          "open Mon 08:00 Fri 16:30\n"
                          "closed 2026-04-03\n"),
                {
                    {"Monday 08:30 BST", utc(2026, 3, 30, 7, 30), true, true, ""},
                    {"Monday 07:30 GMT, before summer time", utc(2026, 3, 23, 7, 30), false, false,
                     "market closed (weekend) until Mon 2026-03-23 08:00 GMT (08:00 UTC)"},
                    {"Good Friday", utc(2026, 4, 3, 10, 0), false, false,
                     "market closed (holiday) until Mon 2026-04-06 08:00 BST (07:00 UTC)"},
                    {"the Thursday before, to midnight", utc(2026, 4, 2, 22, 0), true, true, ""},
                });
}

TEST(MarketClock, AUtcScheduleAcrossTheWeekEnd) {
  expectMoments(clockFrom("zone UTC\nopen Sat 22:00 Sat 20:00\n"),
                {
                    {"Saturday 21:00", utc(2026, 1, 17, 21, 0), false, false,
                     "market closed (daily pause) until Sat 2026-01-17 22:00 UTC (22:00 UTC)"},
                    {"Wednesday", utc(2026, 1, 14, 12, 0), true, true, ""},
                });
}

TEST(MarketClock, AlwaysNeverCloses) {
  MarketScheduleParse always = marketScheduleFrom("always");
  ASSERT_EQ(always.error, "");
  const MarketClock clock = clockOf(always.schedule);
  const MarketState state = marketStateAt(clock, utc(2026, 1, 17, 12, 0), seconds(300));
  EXPECT_TRUE(state.open);
  EXPECT_TRUE(state.quotesExpected);
  EXPECT_FALSE(state.nextChange);
  EXPECT_EQ(marketScheduleText(clock.schedule), "market hours: always open");
}

// Without America/New_York in the zone database the default calendar
// follows the US rule, and says so; a file naming a zone the host lacks is
// refused, naming it, unless it is UTC.
TEST(MarketClock, AMissingZoneFallsBackForTheDefaultOnly) {
  const std::filesystem::path empty =
      std::filesystem::path(testing::TempDir()) / "market_clock_no_zones";
  std::filesystem::create_directories(empty);
  ::setenv("TZDIR", empty.c_str(), 1);
  const MarketClockLoad fallback = loadMarketClock(defaultMarketSchedule());
  MarketScheduleParse newYorkFile = parseMarketSchedule(kFormerDefaultWeek);
  newYorkFile.schedule.source = "week.hours";
  const MarketClockLoad missing = loadMarketClock(newYorkFile.schedule);
  const MarketClockLoad utcOnly =
      loadMarketClock(parseMarketSchedule("zone UTC\nopen Mon 00:00 Fri 00:00\n").schedule);
  std::ofstream(empty / "Broken") << "not a zone file\n";
  const MarketClockLoad broken =
      loadMarketClock(parseMarketSchedule("zone Broken\nopen Mon 00:00 Fri 00:00\n").schedule);
  ::unsetenv("TZDIR");
  const std::string notFound = "time zone America/New_York not found: no " +
                               (empty / "America/New_York").string() +
                               " (install tzdata, or set TZDIR)";
  ASSERT_TRUE(fallback.clock) << fallback.error;
  EXPECT_EQ(fallback.note, "market hours: " + notFound +
                               "; the default calendar follows the US rule "
                               "EST5EDT,M3.2.0,M11.1.0 instead");
  EXPECT_FALSE(missing.clock);
  EXPECT_EQ(missing.error, "market hours: " + notFound);
  EXPECT_EQ(missing.note, "");
  EXPECT_TRUE(utcOnly.clock) << utcOnly.error;
  EXPECT_EQ(utcOnly.note, "");
  EXPECT_FALSE(broken.clock);
  EXPECT_NE(broken.error.find("time zone Broken: "), std::string::npos) << broken.error;
  // The rule judges as the zone does, summer time and winter alike, through
  // the years the rule has held.
  const MarketClock zone = clockOf(defaultMarketSchedule());
  for (SysSeconds at : {utc(2026, 1, 17, 12, 0), utc(2026, 3, 8, 21, 59), utc(2026, 3, 8, 22, 0),
                        utc(2026, 7, 14, 21, 30), utc(2026, 11, 1, 22, 59), utc(2027, 3, 26, 15, 0),
                        utc(2026, 12, 25, 4, 0), utc(2040, 6, 13, 12, 0)}) {
    const MarketState byRule = marketStateAt(*fallback.clock, at, kDefaultMarketOpenGrace);
    const MarketState byZone = marketStateAt(zone, at, kDefaultMarketOpenGrace);
    EXPECT_EQ(byRule.open, byZone.open) << at.time_since_epoch().count();
    EXPECT_EQ(byRule.nextChange, byZone.nextChange) << at.time_since_epoch().count();
    EXPECT_EQ(marketStateText(*fallback.clock, byRule), marketStateText(zone, byZone));
  }
}

}  // namespace
}  // namespace quotecheck
