// The hours a market trades: weekly sessions in a time zone and the days of
// its year that change them (holidays, halts, early closes, closed days), or
// a market that never closes.
#pragma once

#include "market/day_rule.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quotecheck {

using SysSeconds = std::chrono::sys_seconds;

// [start, end) in seconds from Sunday 00:00 local time; end may pass the
// week's end (a session from Friday into Monday), never by a whole week.
struct WeeklySession {
  std::chrono::seconds start;
  std::chrono::seconds end;
};

enum class DayChangeKind {
  closed,   // the whole day, 00:00 to 24:00 in the zone
  holiday,  // no trading for the day: the sessions that end on it do not open
  halt,     // the session open at `at` that day stops then; the next opens as usual
  regular,  // a dated line that only keeps the rules off its date
};

// One line of the trading year.
struct DayChange {
  DayChangeKind kind = DayChangeKind::closed;
  DayRule day;
  std::chrono::seconds at{0};  // halt: the time of day it starts
  std::string reason;          // the line's name for the closed period
};

struct MarketSchedule {
  bool always = false;  // never closes; everything below is unused
  std::string zone;     // a zone database name, or UTC
  std::vector<WeeklySession> sessions;
  // In the file's order, which is also the order their reasons are named in.
  // On a date with a dated line (YYYY-MM-DD) only the dated lines count.
  std::vector<DayChange> days;
  std::string source;  // the file, or "the default XAUUSD calendar"
  // A POSIX TZ rule for the zone when the host's zone database lacks it;
  // only the default schedule has one.
  std::string zoneFallback;
};

// The XAUUSD year as CME Globex trades COMEX gold, in the format a
// --market-hours file uses; its text is the default schedule and a sample of
// the format.
extern const char* const kDefaultMarketHours;

// The rule the US has kept since 2007 (Energy Policy Act of 2005), for the
// default schedule on a host without America/New_York.
inline constexpr const char* kNewYorkRule = "EST5EDT,M3.2.0,M11.1.0";

struct MarketScheduleParse {
  MarketSchedule schedule;
  std::string error;  // "line N: what is wrong"
};

// The format, one statement a line; '#' starts a comment, blank lines are
// skipped:
//   zone NAME                     once: America/New_York, Europe/London, UTC...
//   open DAY HH:MM DAY HH:MM      a weekly session, its first and its end
//                                 minute in the zone's wall time
//   closed WHEN [REASON]          the whole day closed, 00:00 to 24:00
//   holiday WHEN [REASON]         the sessions that end that day do not open
//   halt WHEN HH:MM [REASON]      the session open at HH:MM that day stops then
//   regular YYYY-MM-DD [REASON]   that date as the week has it: no rule applies
// WHEN is YYYY-MM-DD (a dated line: on its date the rules do not apply), or a
// rule for every year: MM-DD, MM-DD observed, NTH DAY MON (NTH 1st to 4th or
// last: "last Mon May"), easter; a rule may end with +N or -N days
// ("easter -2"). DAY is Sun to Sat, MON Jan to Dec, HH:MM from 00:00 to 24:00.
// REASON is the rest of the line; it starts with a letter.
MarketScheduleParse parseMarketSchedule(std::string_view text);

// The format in a paragraph, for each program's --help.
extern const char* const kMarketHoursFormatHelp;

// "always", or the path of a file in the format above. The error names the
// file and the line.
MarketScheduleParse marketScheduleFrom(std::string_view option);

// The default schedule, parsed from kDefaultMarketHours.
MarketSchedule defaultMarketSchedule();

// Which schedule, for a program's start message: "market hours: the default
// XAUUSD calendar (America/New_York)", "market hours: always open".
std::string marketScheduleText(const MarketSchedule& schedule);

}  // namespace quotecheck
