#include "market/day_rule.hpp"

namespace quotecheck {

using std::chrono::days;
using std::chrono::sys_days;

std::chrono::year_month_day easterSunday(int year) {
  const int a = year % 19;
  const int b = year / 100;
  const int c = year % 100;
  const int d = b / 4;
  const int e = b % 4;
  const int f = (b + 8) / 25;
  const int g = (b - f + 1) / 3;
  const int h = (19 * a + b - d - g + 15) % 30;
  const int i = c / 4;
  const int k = c % 4;
  const int l = (32 + 2 * e + 2 * i - h - k) % 7;
  const int m = (a + 11 * h + 22 * l) / 451;
  const int month = (h + l - 7 * m + 114) / 31;
  const int day = (h + l - 7 * m + 114) % 31 + 1;
  return std::chrono::year{year} / std::chrono::month{static_cast<unsigned>(month)} /
         std::chrono::day{static_cast<unsigned>(day)};
}

std::optional<std::chrono::year_month_day> dayInYear(const DayRule& rule, int year) {
  const std::chrono::year y{year};
  const std::chrono::month month{rule.month};
  sys_days day;
  switch (rule.kind) {
    case DayRuleKind::date:
    case DayRuleKind::everyYear: {
      if (rule.kind == DayRuleKind::date && rule.year != year) return std::nullopt;
      const std::chrono::year_month_day date{y, month, std::chrono::day{rule.day}};
      if (!date.ok()) return std::nullopt;
      day = sys_days{date};
      if (rule.observed) {
        const std::chrono::weekday weekday{day};
        if (weekday == std::chrono::Saturday) {
          day -= days(1);
          if (std::chrono::year_month_day{day}.month() != month) return std::nullopt;
        } else if (weekday == std::chrono::Sunday) {
          day += days(1);
        }
      }
      break;
    }
    case DayRuleKind::nthWeekday: {
      const std::chrono::weekday weekday{rule.weekday};
      day = rule.nth < 0 ? sys_days{y / month / weekday[std::chrono::last]}
                         : sys_days{y / month / weekday[static_cast<unsigned>(rule.nth)]};
      break;
    }
    case DayRuleKind::easter:
      day = sys_days{easterSunday(year)};
      break;
  }
  return std::chrono::year_month_day{day + days(rule.offsetDays)};
}

bool namesDay(const DayRule& rule, sys_days day) {
  const int year = static_cast<int>(std::chrono::year_month_day{day}.year());
  for (int y = year - 1; y <= year + 1; ++y) {
    const auto named = dayInYear(rule, y);
    if (named && sys_days{*named} == day) return true;
  }
  return false;
}

}  // namespace quotecheck
