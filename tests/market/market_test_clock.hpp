// What the market tests build their cases from: moments in UTC, loaded
// schedules and the rules of the trading year.
#pragma once

#include "market/market_clock.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quotecheck::test {

inline SysSeconds utc(int y, unsigned m, unsigned d, int hh, int mm) {
  return std::chrono::sys_days{std::chrono::year{y} / std::chrono::month{m} / std::chrono::day{d}} +
         std::chrono::hours(hh) + std::chrono::minutes(mm);
}

inline MarketClock clockOf(MarketSchedule schedule) {
  MarketClockLoad load = loadMarketClock(std::move(schedule));
  EXPECT_EQ(load.error, "");
  return *load.clock;
}

inline MarketClock clockFrom(std::string_view text) {
  MarketScheduleParse parse = parseMarketSchedule(text);
  EXPECT_EQ(parse.error, "");
  return clockOf(parse.schedule);
}

// The market at a moment: open or not, quotes expected or not, the plugin's
// words and, when given, the reason (the closed stretch's, or the next one's
// while open).
struct Moment {
  const char* what;
  SysSeconds at;
  bool open;
  bool quotesExpected;
  std::string text;  // marketStateText
  std::optional<std::string> reason = std::nullopt;
};

inline void expectMoments(const MarketClock& clock, const std::vector<Moment>& moments) {
  for (const Moment& m : moments) {
    SCOPED_TRACE(m.what);
    const MarketState state = marketStateAt(clock, m.at, kDefaultMarketOpenGrace);
    EXPECT_EQ(state.open, m.open);
    EXPECT_EQ(state.quotesExpected, m.quotesExpected);
    EXPECT_EQ(marketStateText(clock, state), m.text);
    if (m.reason) {
      EXPECT_EQ(state.reason, *m.reason);
    }
  }
}

inline DayRule everyYearRule(unsigned month, unsigned day, bool observed, int offset = 0) {
  DayRule rule;
  rule.kind = DayRuleKind::everyYear;
  rule.month = month;
  rule.day = day;
  rule.observed = observed;
  rule.offsetDays = offset;
  return rule;
}

// The nth (-1: last) weekday (0: Sunday) of a month.
inline DayRule nthWeekdayRule(int nth, unsigned weekday, unsigned month, int offset = 0) {
  DayRule rule;
  rule.kind = DayRuleKind::nthWeekday;
  rule.nth = nth;
  rule.weekday = weekday;
  rule.month = month;
  rule.offsetDays = offset;
  return rule;
}

inline DayRule easterRule(int offset) {
  DayRule rule;
  rule.kind = DayRuleKind::easter;
  rule.offsetDays = offset;
  return rule;
}

}  // namespace quotecheck::test
