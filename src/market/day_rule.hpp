// A day of the trading year named by a rule: one date, a date every year
// (moved off a weekend when observed), the n-th or last weekday of a month,
// or Easter; each moved a few days when the rule says so.
#pragma once

#include <chrono>
#include <optional>

namespace quotecheck {

enum class DayRuleKind {
  date,        // one date: year, month, day
  everyYear,   // month and day in every year
  nthWeekday,  // the nth (or last) weekday of month in every year
  easter,      // Easter Sunday (Gregorian) in every year
};

struct DayRule {
  DayRuleKind kind = DayRuleKind::date;
  int year = 0;  // date only
  unsigned month = 1;
  unsigned day = 1;
  // everyYear: a Saturday is kept on the Friday before, unless that falls in
  // another month (NYSE Rule 7.2: not at the end of an accounting period, so
  // 1 January on a Saturday is not kept at all); a Sunday on the Monday after.
  bool observed = false;
  unsigned weekday = 0;  // nthWeekday: 0 Sunday to 6 Saturday
  int nth = 1;           // nthWeekday: 1 to 4, or -1 for the last
  int offsetDays = 0;    // the day named, moved this many days (easter -2: Good Friday)
};

// The largest move a rule takes: Whit Monday is Easter + 50.
inline constexpr int kLargestDayOffset = 99;

// The day the rule names in `year`, or none (a date of another year, 29 February
// in a common year, a Saturday kept in no month).
std::optional<std::chrono::year_month_day> dayInYear(const DayRule& rule, int year);

// Whether the rule names `day`: the rule's day in the year before, the year
// itself or the year after, so that a move over New Year still counts.
bool namesDay(const DayRule& rule, std::chrono::sys_days day);

// Easter Sunday of the Gregorian calendar (the anonymous algorithm published
// in Nature, 1876, as given by Meeus, Astronomical Algorithms, ch. 8).
std::chrono::year_month_day easterSunday(int year);

}  // namespace quotecheck
