// The default calendar (CME Globex metals) and the trading year's lines,
// judged at chosen moments: the clock is the argument.
#include "market/market_clock.hpp"
#include "market/market_show.hpp"
#include "market/market_test_clock.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace quotecheck {
namespace {

using std::chrono::seconds;
using namespace test;

// Each session of the default week opens and closes at its minute, in a
// winter week and a summer week without a holiday: New York is UTC-5, then
// UTC-4. The times are written here, not taken from the schedule.
TEST(TradingYear, EverySessionOfTheDefaultWeek) {
  const MarketClock clock = clockOf(defaultMarketSchedule());
  const struct {
    const char* week;
    int year;
    unsigned month;
    unsigned sunday;
    int utcOffset;  // hours behind UTC
  } weeks[] = {{"winter", 2026, 1, 11, 5}, {"summer", 2026, 7, 12, 4}};
  const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri"};
  for (const auto& week : weeks) {
    for (unsigned day = 0; day < 5; ++day) {
      SCOPED_TRACE(std::string(week.week) + ", the session from " + days[day]);
      const SysSeconds open = utc(week.year, week.month, week.sunday + day, 18 + week.utcOffset, 0);
      const SysSeconds close =
          utc(week.year, week.month, week.sunday + day + 1, 17 + week.utcOffset, 0);
      const auto at = [&](SysSeconds when) { return marketStateAt(clock, when, seconds(0)); };
      EXPECT_FALSE(at(open - seconds(1)).open);
      EXPECT_EQ(at(open - seconds(1)).nextChange, open);
      EXPECT_TRUE(at(open).open);
      EXPECT_EQ(at(open).nextChange, close);
      EXPECT_TRUE(at(close - seconds(1)).open);
      EXPECT_FALSE(at(close).open);
      EXPECT_EQ(at(close).reason, day == 4 ? "weekend" : "daily pause");
    }
  }
}

// The default calendar at its holidays from 2026 to 2028 (the dates as NYSE's
// calendar and CME's schedules give them), the evenings before and the
// reopens after them, the observed days, and ordinary days around them.
TEST(TradingYear, TheDefaultCalendar2026To2028) {
  expectMoments(
      clockOf(defaultMarketSchedule()),
      {
          {"the evening before New Year's Day 2026, in the pause", utc(2025, 12, 31, 22, 30), false,
           false, "market closed (New Year's Day) until Thu 2026-01-01 18:00 EST (23:00 UTC)",
           "New Year's Day"},
          {"New Year's Eve 2025 at 19:00, when the session would open", utc(2026, 1, 1, 0, 0),
           false, false,
           "market closed (New Year's Day) until Thu 2026-01-01 18:00 EST (23:00 UTC)",
           "New Year's Day"},
          {"the reopen after New Year's Day, within the grace", utc(2026, 1, 1, 23, 0), true, false,
           "market open, quotes expected from Thu 2026-01-01 18:05 EST (23:05 UTC)", "weekend"},
          {"Martin Luther King Jr. Day 2026, before the halt", utc(2026, 1, 19, 19, 29), true, true,
           "", "Martin Luther King Jr. Day"},
          {"Martin Luther King Jr. Day 2026, at the halt", utc(2026, 1, 19, 19, 30), false, false,
           "market closed (Martin Luther King Jr. Day) until Mon 2026-01-19 18:00 EST (23:00 UTC)",
           "Martin Luther King Jr. Day"},
          {"Martin Luther King Jr. Day 2026, the reopen", utc(2026, 1, 19, 23, 0), true, false,
           "market open, quotes expected from Mon 2026-01-19 18:05 EST (23:05 UTC)", "daily pause"},
          {"Presidents' Day 2026", utc(2026, 2, 16, 20, 0), false, false,
           "market closed (Presidents' Day) until Mon 2026-02-16 18:00 EST (23:00 UTC)",
           "Presidents' Day"},
          {"Thursday before Good Friday 2026: the last close names it", utc(2026, 4, 2, 20, 59),
           true, true, "", "Good Friday"},
          {"the evening before Good Friday 2026", utc(2026, 4, 2, 22, 30), false, false,
           "market closed (Good Friday) until Sun 2026-04-05 18:00 EDT (22:00 UTC)", "Good Friday"},
          {"Memorial Day 2026", utc(2026, 5, 25, 19, 0), false, false,
           "market closed (Memorial Day) until Mon 2026-05-25 18:00 EDT (22:00 UTC)",
           "Memorial Day"},
          {"Juneteenth 2026, a Friday: halted into the weekend", utc(2026, 6, 19, 19, 0), false,
           false, "market closed (Juneteenth) until Sun 2026-06-21 18:00 EDT (22:00 UTC)",
           "Juneteenth"},
          {"Independence Day 2026 on a Saturday, observed Friday 3 July, before the halt",
           utc(2026, 7, 3, 18, 29), true, true, "", "Independence Day"},
          {"Independence Day observed Friday 3 July 2026", utc(2026, 7, 3, 19, 0), false, false,
           "market closed (Independence Day) until Sun 2026-07-05 18:00 EDT (22:00 UTC)",
           "Independence Day"},
          {"Labor Day 2026", utc(2026, 9, 7, 19, 0), false, false,
           "market closed (Labor Day) until Mon 2026-09-07 18:00 EDT (22:00 UTC)", "Labor Day"},
          {"Thanksgiving 2026", utc(2026, 11, 26, 20, 0), false, false,
           "market closed (Thanksgiving Day) until Thu 2026-11-26 18:00 EST (23:00 UTC)",
           "Thanksgiving Day"},
          {"Thanksgiving's evening reopen for the Friday", utc(2026, 11, 26, 23, 10), true, true,
           "", "day after Thanksgiving"},
          {"the day after Thanksgiving 2026, before its early close", utc(2026, 11, 27, 18, 44),
           true, true, "", "day after Thanksgiving"},
          {"the day after Thanksgiving 2026, after its early close", utc(2026, 11, 27, 19, 0),
           false, false,
           "market closed (day after Thanksgiving) until Sun 2026-11-29 18:00 EST (23:00 UTC)",
           "day after Thanksgiving"},
          {"Christmas Eve 2026, a Thursday, before the early close", utc(2026, 12, 24, 18, 44),
           true, true, "", "Christmas Eve"},
          {"Christmas Eve 2026 after the early close", utc(2026, 12, 24, 20, 0), false, false,
           "market closed (Christmas Eve) until Sun 2026-12-27 18:00 EST (23:00 UTC)",
           "Christmas Eve"},
          {"Christmas Eve 2026, 23:00 in New York", utc(2026, 12, 25, 4, 0), false, false,
           "market closed (Christmas Day) until Sun 2026-12-27 18:00 EST (23:00 UTC)",
           "Christmas Day"},
          {"the reopen after Christmas 2026", utc(2026, 12, 27, 23, 1), true, false,
           "market open, quotes expected from Sun 2026-12-27 18:05 EST (23:05 UTC)", "daily pause"},
          {"the evening before New Year's Day 2027, a Friday", utc(2026, 12, 31, 22, 30), false,
           false, "market closed (New Year's Day) until Sun 2027-01-03 18:00 EST (23:00 UTC)",
           "New Year's Day"},
          {"Good Friday 2027, 11:00 in New York", utc(2027, 3, 26, 15, 0), false, false,
           "market closed (Good Friday) until Sun 2027-03-28 18:00 EDT (22:00 UTC)", "Good Friday"},
          {"Juneteenth 2027 on a Saturday, observed Friday 18 June", utc(2027, 6, 18, 19, 0), false,
           false, "market closed (Juneteenth) until Sun 2027-06-20 18:00 EDT (22:00 UTC)",
           "Juneteenth"},
          {"the Friday before Independence Day 2027 is ordinary", utc(2027, 7, 2, 19, 0), true,
           true, "", "weekend"},
          {"Independence Day 2027 on a Sunday, observed Monday 5 July", utc(2027, 7, 5, 19, 0),
           false, false,
           "market closed (Independence Day) until Mon 2027-07-05 18:00 EDT (22:00 UTC)",
           "Independence Day"},
          {"Christmas 2027 on a Saturday: Thursday 23 December is ordinary",
           utc(2027, 12, 23, 20, 0), true, true, "", "Christmas Day"},
          {"the evening before Christmas observed Friday 24 December 2027",
           utc(2027, 12, 23, 22, 30), false, false,
           "market closed (Christmas Day) until Sun 2027-12-26 18:00 EST (23:00 UTC)",
           "Christmas Day"},
          {"Christmas observed, after what would be Christmas Eve's early close",
           utc(2027, 12, 24, 19, 0), false, false,
           "market closed (Christmas Day) until Sun 2027-12-26 18:00 EST (23:00 UTC)",
           "Christmas Day"},
          {"New Year 2028 on a Saturday is not kept on Friday 31 December",
           utc(2027, 12, 31, 17, 0), true, true, "", "weekend"},
          {"Saturday 1 January 2028", utc(2028, 1, 1, 17, 0), false, false,
           "market closed (weekend) until Sun 2028-01-02 18:00 EST (23:00 UTC)", "weekend"},
          {"Martin Luther King Jr. Day 2028", utc(2028, 1, 17, 20, 0), false, false,
           "market closed (Martin Luther King Jr. Day) until Mon 2028-01-17 18:00 EST (23:00 UTC)",
           "Martin Luther King Jr. Day"},
          {"Good Friday 2028", utc(2028, 4, 14, 15, 0), false, false,
           "market closed (Good Friday) until Sun 2028-04-16 18:00 EDT (22:00 UTC)", "Good Friday"},
          {"Independence Day 2028, a Tuesday", utc(2028, 7, 4, 19, 0), false, false,
           "market closed (Independence Day) until Tue 2028-07-04 18:00 EDT (22:00 UTC)",
           "Independence Day"},
          {"Thanksgiving 2028", utc(2028, 11, 23, 20, 0), false, false,
           "market closed (Thanksgiving Day) until Thu 2028-11-23 18:00 EST (23:00 UTC)",
           "Thanksgiving Day"},
          {"Friday 22 December 2028 is ordinary; its close runs into Christmas Day",
           utc(2028, 12, 22, 20, 0), true, true, "", "Christmas Day"},
          {"Sunday evening before Christmas 2028, a Monday", utc(2028, 12, 24, 23, 30), false,
           false, "market closed (Christmas Day) until Mon 2028-12-25 18:00 EST (23:00 UTC)",
           "Christmas Day"},
          {"an ordinary Wednesday", utc(2027, 10, 13, 16, 0), true, true, "", "daily pause"},
      });
}

// A halt holds to the end of the session it cuts, whatever summer time does
// between: here a market open all week in two sessions, halted from
// Saturday 22:00 to the first session's end on Sunday 12:00, over the night
// the clocks go forward, then back.
TEST(TradingYear, AHaltAcrossAChangeOfSummerTime) {
  expectMoments(
      clockFrom("zone America/New_York\n"
                "open Sat 20:00 Sun 12:00\n"
                "open Sun 12:00 Sat 20:00\n"
                "halt 2026-03-07 22:00 maintenance\n"
                "halt 2026-10-31 22:00 maintenance\n"),
      {
          {"before the halt in March", utc(2026, 3, 8, 2, 59), true, true, "", "maintenance"},
          {"the halt's start", utc(2026, 3, 8, 3, 0), false, false,
           "market closed (maintenance) until Sun 2026-03-08 12:00 EDT (16:00 UTC)", "maintenance"},
          {"01:59 EST, before the clocks go forward", utc(2026, 3, 8, 6, 59), false, false,
           "market closed (maintenance) until Sun 2026-03-08 12:00 EDT (16:00 UTC)", "maintenance"},
          {"03:00 EDT, after", utc(2026, 3, 8, 7, 0), false, false,
           "market closed (maintenance) until Sun 2026-03-08 12:00 EDT (16:00 UTC)", "maintenance"},
          {"the reopen, within the grace", utc(2026, 3, 8, 16, 1), true, false,
           "market open, quotes expected from Sun 2026-03-08 12:05 EDT (16:05 UTC)", "maintenance"},
          {"the next Saturday runs through", utc(2026, 3, 15, 3, 0), true, true, "", "maintenance"},
          {"the halt in October, 01:30 EDT", utc(2026, 11, 1, 5, 30), false, false,
           "market closed (maintenance) until Sun 2026-11-01 12:00 EST (17:00 UTC)", "maintenance"},
          {"01:30 EST, the hour again", utc(2026, 11, 1, 6, 30), false, false,
           "market closed (maintenance) until Sun 2026-11-01 12:00 EST (17:00 UTC)", "maintenance"},
      });
}

// A dated line replaces the rules on its date: Good Friday 2026 trades until
// a 10:15 halt, and 2027's is an ordinary Friday; the rule holds in 2028.
// Where two lines close the same moment the first in the file names it.
TEST(TradingYear, DatedLinesOverrideTheRules) {
  const std::string week =
      "zone America/New_York\n"
      "open Sun 18:00 Mon 17:00\nopen Mon 18:00 Tue 17:00\nopen Tue 18:00 Wed 17:00\n"
      "open Wed 18:00 Thu 17:00\nopen Thu 18:00 Fri 17:00\n";
  expectMoments(
      clockFrom(week + "holiday easter -2 Good Friday\n"
                       "halt 2026-04-03 10:15 Good Friday, jobs report\n"
                       "regular 2027-03-26\n"
                       "closed 2028-04-13 a whole Thursday\n"),
      {
          {"Thursday evening before Good Friday 2026 trades", utc(2026, 4, 2, 23, 0), true, true,
           "", "Good Friday, jobs report"},
          {"Good Friday 2026 after 10:15", utc(2026, 4, 3, 14, 15), false, false,
           "market closed (Good Friday, jobs report) until Sun 2026-04-05 18:00 EDT (22:00 UTC)",
           "Good Friday, jobs report"},
          {"Good Friday 2027 is a regular day", utc(2027, 3, 26, 15, 0), true, true, "", "weekend"},
          {"the evening before Good Friday 2028, after a closed Thursday", utc(2028, 4, 13, 23, 0),
           false, false, "market closed (Good Friday) until Sun 2028-04-16 18:00 EDT (22:00 UTC)",
           "Good Friday"},
          {"the closed Thursday itself", utc(2028, 4, 13, 15, 0), false, false,
           "market closed (a whole Thursday) until Sun 2028-04-16 18:00 EDT (22:00 UTC)",
           "a whole Thursday"},
      });
}

TEST(TradingYear, TheChangeLineAndTheListing) {
  const MarketClock clock = clockOf(defaultMarketSchedule());
  EXPECT_EQ(marketChangeText(clock, marketStateAt(clock, utc(2027, 3, 25, 12, 0), seconds(0))),
            "market open until Thu 2027-03-25 17:00 EDT (21:00 UTC), then closed (Good Friday)");
  EXPECT_EQ(marketChangeText(clock, marketStateAt(clock, utc(2027, 3, 25, 21, 0), seconds(0))),
            "market closed (Good Friday) until Sun 2027-03-28 18:00 EDT (22:00 UTC)");
  EXPECT_EQ(marketChangesText(clock, utc(2026, 12, 24, 14, 0), 4),
            "Thu 2026-12-24 09:00 EST (14:00 UTC)  open now\n"
            "Thu 2026-12-24 13:45 EST (18:45 UTC)  closes (Christmas Eve)\n"
            "Sun 2026-12-27 18:00 EST (23:00 UTC)  opens\n"
            "Mon 2026-12-28 17:00 EST (22:00 UTC)  closes (daily pause)\n"
            "Mon 2026-12-28 18:00 EST (23:00 UTC)  opens\n");
  MarketOptions options;
  options.showChanges = 2;
  EXPECT_EQ(showMarketHours(options, utc(2026, 1, 17, 12, 0)).text,
            "market hours: the default XAUUSD calendar (America/New_York)\n"
            "Sat 2026-01-17 07:00 EST (12:00 UTC)  closed now (weekend)\n"
            "Sun 2026-01-18 18:00 EST (23:00 UTC)  opens\n"
            "Mon 2026-01-19 14:30 EST (19:30 UTC)  closes (Martin Luther King Jr. Day)\n");
  options.schedule = marketScheduleFrom("always").schedule;
  EXPECT_EQ(showMarketHours(options, utc(2026, 1, 17, 12, 0)).text,
            "market hours: always open\nSat 2026-01-17 12:00 UTC  open now\n");
  const MarketClock always = clockOf(options.schedule);
  EXPECT_EQ(marketChangeText(always, marketStateAt(always, utc(2026, 1, 17, 12, 0), seconds(0))),
            "market open");
}

// The README shows the default in the format: the very text the programs use.
TEST(TradingYear, TheReadmeShowsTheDefaultText) {
  std::ifstream file(QUOTECHECK_SOURCE_DIR "/README.md");
  std::stringstream readme;
  readme << file.rdbuf();
  const std::string text = readme.str();
  const std::string fence = "  ```\n";
  const std::size_t start = text.find(fence + "  # The XAUUSD year");
  ASSERT_NE(start, std::string::npos);
  const std::size_t end = text.find(fence, start + fence.size());
  ASSERT_NE(end, std::string::npos);
  std::string shown;
  std::istringstream lines(text.substr(start + fence.size(), end - start - fence.size()));
  for (std::string line; std::getline(lines, line);) shown += line.substr(2) + "\n";
  EXPECT_EQ(shown, kDefaultMarketHours);
}

// The example for a broker whose liquidity provider keeps London's year.
TEST(TradingYear, TheLondonProviderExample) {
  const MarketScheduleParse parse =
      marketScheduleFrom(QUOTECHECK_SOURCE_DIR "/contrib/market-hours/london-provider.hours");
  ASSERT_EQ(parse.error, "");
  expectMoments(
      clockOf(parse.schedule),
      {
          {"an ordinary Tuesday in London", utc(2027, 3, 23, 12, 0), true, true, "", "daily pause"},
          {"Easter Monday 2027", utc(2027, 3, 29, 11, 0), false, false,
           "market closed (Easter Monday) until Mon 2027-03-29 23:00 BST (22:00 UTC)",
           "Easter Monday"},
          {"Christmas Eve 2026 after its early close, then Christmas, Boxing Day's substitute",
           utc(2026, 12, 24, 13, 0), false, false,
           "market closed (Christmas Eve) until Mon 2026-12-28 23:00 GMT (23:00 UTC)",
           "Christmas Eve"},
          {"Spring bank holiday 2026", utc(2026, 5, 25, 12, 0), false, false,
           "market closed (Spring bank holiday) until Mon 2026-05-25 23:00 BST (22:00 UTC)",
           "Spring bank holiday"},
          {"the platform upgrade on 30 April 2027, then the Early May bank holiday",
           utc(2027, 4, 30, 15, 30), false, false,
           "market closed (platform upgrade) until Mon 2027-05-03 23:00 BST (22:00 UTC)",
           "platform upgrade"},
      });
}

}  // namespace
}  // namespace quotecheck
