// The days the trading year's rules name, year by year.
#include "market/day_rule.hpp"
#include "market/market_test_clock.hpp"

#include <gtest/gtest.h>

namespace quotecheck {
namespace {

using std::chrono::year_month_day;
using test::easterRule;
using test::nthWeekdayRule;

DayRule everyYear(unsigned month, unsigned day, bool observed, int offset = 0) {
  return test::everyYearRule(month, day, observed, offset);
}

DayRule nth(int n, unsigned weekday, unsigned month, int offset = 0) {
  return nthWeekdayRule(n, weekday, month, offset);
}

year_month_day ymd(int y, unsigned m, unsigned d) {
  return std::chrono::year{y} / std::chrono::month{m} / std::chrono::day{d};
}

TEST(DayRule, EasterSunday) {
  // The Gregorian dates as the churches' tables give them, with the earliest
  // (22 March) and latest (25 April) Easter of the algorithm's range.
  const std::pair<int, year_month_day> cases[] = {
      {2024, ymd(2024, 3, 31)}, {2025, ymd(2025, 4, 20)}, {2026, ymd(2026, 4, 5)},
      {2027, ymd(2027, 3, 28)}, {2028, ymd(2028, 4, 16)}, {2029, ymd(2029, 4, 1)},
      {2038, ymd(2038, 4, 25)}, {2285, ymd(2285, 3, 22)}, {2000, ymd(2000, 4, 23)},
  };
  for (const auto& [year, sunday] : cases) EXPECT_EQ(easterSunday(year), sunday) << year;
}

TEST(DayRule, EachKindNamesItsDay) {
  const DayRule goodFriday = easterRule(-2);
  DayRule once;
  once.kind = DayRuleKind::date;
  once.year = 2026;
  once.month = 4;
  once.day = 3;
  const struct {
    const char* what;
    DayRule rule;
    int year;
    std::optional<year_month_day> day;
  } cases[] = {
      {"Independence Day 2026, a Saturday: the Friday before", everyYear(7, 4, true), 2026,
       ymd(2026, 7, 3)},
      {"Independence Day 2027, a Sunday: the Monday after", everyYear(7, 4, true), 2027,
       ymd(2027, 7, 5)},
      {"Independence Day 2028, a Tuesday", everyYear(7, 4, true), 2028, ymd(2028, 7, 4)},
      {"Juneteenth 2027, a Saturday", everyYear(6, 19, true), 2027, ymd(2027, 6, 18)},
      {"Christmas 2027, a Saturday: Friday 24 December", everyYear(12, 25, true), 2027,
       ymd(2027, 12, 24)},
      {"Christmas 2022, a Sunday: Monday 26 December", everyYear(12, 25, true), 2022,
       ymd(2022, 12, 26)},
      {"New Year 2028, a Saturday: not on 31 December 2027", everyYear(1, 1, true), 2028,
       std::nullopt},
      {"New Year 2023, a Sunday: Monday 2 January", everyYear(1, 1, true), 2023, ymd(2023, 1, 2)},
      {"not observed, a Saturday stays", everyYear(7, 4, false), 2026, ymd(2026, 7, 4)},
      {"29 February in a common year", everyYear(2, 29, false), 2027, std::nullopt},
      {"29 February in a leap year", everyYear(2, 29, false), 2028, ymd(2028, 2, 29)},
      {"3rd Mon Jan 2026", nth(3, 1, 1), 2026, ymd(2026, 1, 19)},
      {"3rd Mon Feb 2027", nth(3, 1, 2), 2027, ymd(2027, 2, 15)},
      {"last Mon May 2027", nth(-1, 1, 5), 2027, ymd(2027, 5, 31)},
      {"last Mon May 2026", nth(-1, 1, 5), 2026, ymd(2026, 5, 25)},
      {"1st Mon Sep 2028", nth(1, 1, 9), 2028, ymd(2028, 9, 4)},
      {"4th Thu Nov 2028", nth(4, 4, 11), 2028, ymd(2028, 11, 23)},
      {"4th Thu Nov +1 2026", nth(4, 4, 11, 1), 2026, ymd(2026, 11, 27)},
      {"easter -2 2027", goodFriday, 2027, ymd(2027, 3, 26)},
      {"a date in its year", once, 2026, ymd(2026, 4, 3)},
      {"a date in another year", once, 2027, std::nullopt},
      {"31 December +1 falls in the next year", everyYear(12, 31, false, 1), 2026, ymd(2027, 1, 1)},
  };
  for (const auto& c : cases) EXPECT_EQ(dayInYear(c.rule, c.year), c.day) << c.what;
}

TEST(DayRule, NamesDayLooksAcrossNewYear) {
  const DayRule eve = everyYear(12, 31, false, 1);
  EXPECT_TRUE(namesDay(eve, std::chrono::sys_days{ymd(2027, 1, 1)}));
  EXPECT_FALSE(namesDay(eve, std::chrono::sys_days{ymd(2026, 12, 31)}));
  const DayRule newYear = everyYear(1, 1, true, -1);
  EXPECT_TRUE(namesDay(newYear, std::chrono::sys_days{ymd(2026, 12, 31)}));
}

}  // namespace
}  // namespace quotecheck
