// The hours a market trades: weekly sessions in a time zone, and closed
// dates, or a market that never closes.
#pragma once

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

// A local calendar date, in every year when `year` is unset.
struct ClosedDate {
  std::optional<int> year;
  unsigned month = 1;
  unsigned day = 1;
};

struct MarketSchedule {
  bool always = false;  // never closes; everything below is unused
  std::string zone;     // a zone database name, or UTC
  std::vector<WeeklySession> sessions;
  std::vector<ClosedDate> closed;  // whole days in the schedule's zone
  std::string source;              // the file, or "the default XAUUSD week"
};

// The XAUUSD week, in the format a --market-hours file uses; its text is
// the default schedule and a sample of the format.
extern const char* const kDefaultMarketHours;

struct MarketScheduleParse {
  MarketSchedule schedule;
  std::string error;  // "line N: what is wrong"
};

// The format, one statement a line; '#' starts a comment, blank lines are
// skipped:
//   zone NAME                         once: America/New_York, Europe/London, UTC...
//   open DAY HH:MM DAY HH:MM          a weekly session, its first and its end
//                                     minute in the zone's wall time
//   closed YYYY-MM-DD | closed MM-DD  a whole day closed (MM-DD: every year)
// DAY is Sun, Mon, Tue, Wed, Thu, Fri or Sat; HH:MM from 00:00 to 24:00.
MarketScheduleParse parseMarketSchedule(std::string_view text);

// "always", or the path of a file in the format above. The error names the
// file and the line.
MarketScheduleParse marketScheduleFrom(std::string_view option);

// The default schedule, parsed from kDefaultMarketHours.
MarketSchedule defaultMarketSchedule();

// Which schedule, for a program's start message: "market hours: the default
// XAUUSD week (America/New_York)", "market hours: always open".
std::string marketScheduleText(const MarketSchedule& schedule);

}  // namespace quotecheck
