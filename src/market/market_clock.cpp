#include "market/market_clock.hpp"

#include "market/zone_rule.hpp"

// date 3.0.1's ptz.h names hh_mm_ss unqualified under two using-directives,
// which C++20's std::chrono::hh_mm_ss makes ambiguous; an alias of date's own
// class under another name keeps ptz.h's code as it is. ptz.h also defines a
// function out of line: this is the one file that includes it.
#include <date/tz.h>
namespace date {
template <class Duration>
using hh_mm_ss_for_ptz = hh_mm_ss<Duration>;
}
#define hh_mm_ss hh_mm_ss_for_ptz
#include <date/ptz.h>
#undef hh_mm_ss

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace quotecheck {

namespace {

using std::chrono::days;
using std::chrono::seconds;
constexpr seconds kWeek{7 * 86400};
// A schedule that changes nowhere within this many days has no next change
// worth showing.
constexpr int kLookAheadDays = 550;

bool closedOn(const MarketSchedule& schedule, const date::year_month_day& ymd) {
  return std::any_of(schedule.closed.begin(), schedule.closed.end(), [&](const ClosedDate& c) {
    return (!c.year || date::year{*c.year} == ymd.year()) && date::month{c.month} == ymd.month() &&
           date::day{c.day} == ymd.day();
  });
}

bool openAt(const MarketClock& clock, SysSeconds when) {
  if (clock.schedule.always) return true;
  const date::local_seconds local = clock.zone->to_local(when);
  const date::local_days day = date::floor<days>(local);
  if (closedOn(clock.schedule, date::year_month_day{day})) return false;
  const seconds position =
      days(date::weekday{day}.c_encoding()) + std::chrono::duration_cast<seconds>(local - day);
  return std::any_of(clock.schedule.sessions.begin(), clock.schedule.sessions.end(),
                     [&](const WeeklySession& s) {
                       return (position >= s.start && position < s.end) ||
                              (position + kWeek >= s.start && position + kWeek < s.end);
                     });
}

// The moments a wall time names: one, two for a time that comes twice when
// summer time ends; a time skipped when it starts comes as the change itself.
void addMoments(std::vector<SysSeconds>& moments, const MarketClock& clock,
                date::local_seconds local) {
  moments.push_back(clock.zone->to_sys(local, date::choose::earliest));
  moments.push_back(clock.zone->to_sys(local, date::choose::latest));
}

// The first moment after `from` whose state differs from the state at `from`.
std::optional<SysSeconds> nextChange(const MarketClock& clock, SysSeconds from) {
  if (clock.schedule.always) return std::nullopt;
  const bool openNow = openAt(clock, from);
  const date::local_days first = date::floor<days>(clock.zone->to_local(from));
  std::vector<SysSeconds> moments;
  // The state only changes at a day's start (closed dates), a session's
  // start or end, or a change of the zone's offset.
  for (date::local_days day = first - days(1); day < first + days(kLookAheadDays); day += days(1)) {
    moments.clear();
    addMoments(moments, clock, date::local_seconds(day));
    const SysSeconds midnight = moments.front();
    const date::sys_info info = clock.zone->get_info(midnight);
    if (info.end > midnight && info.end < midnight + days(2)) moments.push_back(info.end);
    const seconds weekday = days(date::weekday{day}.c_encoding());
    for (const WeeklySession& s : clock.schedule.sessions) {
      for (seconds edge : {s.start % kWeek, s.end % kWeek}) {
        if (edge >= weekday && edge < weekday + days(1))
          addMoments(moments, clock, date::local_seconds(day) + (edge - weekday));
      }
    }
    std::sort(moments.begin(), moments.end());
    for (SysSeconds moment : moments)
      if (moment > from && openAt(clock, moment) != openNow) return moment;
  }
  return std::nullopt;
}

// "Sun 2026-12-27 18:00", or "Sun 18:00" without the date; formatted here
// rather than through date's streams, which the static programs do without.
std::string wallText(seconds sinceEpoch, bool withDate) {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  const std::chrono::sys_days day{std::chrono::floor<days>(sinceEpoch)};
  const std::chrono::year_month_day ymd{day};
  const std::chrono::hh_mm_ss<seconds> time{sinceEpoch - day.time_since_epoch()};
  char text[32];
  if (withDate) {
    std::snprintf(text, sizeof text, "%s %04d-%02u-%02u %02d:%02d",
                  kDays[std::chrono::weekday{day}.c_encoding()], static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()));
  } else {
    std::snprintf(text, sizeof text, "%s %02d:%02d", kDays[std::chrono::weekday{day}.c_encoding()],
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()));
  }
  return text;
}

}  // namespace

MarketClockLoad loadMarketClock(MarketSchedule schedule) {
  MarketClockLoad load;
  if (schedule.always) {
    load.clock = MarketClock{std::move(schedule), nullptr};
    return load;
  }
  ZoneRuleRead rule = readZoneRule(schedule.zone);
  if (!rule.rule) {
    load.error = "market hours: " + rule.error;
    return load;
  }
  try {
    auto zone = std::make_shared<const Posix::time_zone>(*rule.rule);
    load.clock = MarketClock{std::move(schedule), std::move(zone)};
  } catch (const std::exception&) {
    load.error =
        "market hours: time zone " + schedule.zone + " has a rule this program cannot read";
  }
  return load;
}

MarketState marketStateAt(const MarketClock& clock, SysSeconds now, seconds grace) {
  MarketState state;
  state.open = openAt(clock, now);
  state.nextChange = nextChange(clock, now);
  if (!state.open) {
    state.quotesExpected = false;
    return state;
  }
  // The last change at or before now, looked for from the grace's start.
  const SysSeconds graceStart = now - grace;
  SysSeconds last = graceStart;
  while (auto change = nextChange(clock, last)) {
    if (*change > now) break;
    last = *change;
  }
  if (last == graceStart && openAt(clock, graceStart)) return state;
  state.quotesExpected = false;
  state.quotesExpectedFrom = last + grace;
  return state;
}

std::string marketTimeText(const MarketClock& clock, SysSeconds when) {
  const seconds utc = when.time_since_epoch();
  if (!clock.zone) return wallText(utc, true) + " UTC";
  const seconds local = clock.zone->to_local(when).time_since_epoch();
  const bool sameDay = std::chrono::floor<days>(local) == std::chrono::floor<days>(utc);
  // The UTC time names its day only when that differs from the local one.
  const std::string utcText = wallText(utc, false);
  return wallText(local, true) + " " + clock.zone->get_info(when).abbrev + " (" +
         (sameDay ? utcText.substr(4) : utcText) + " UTC)";
}

std::string marketStateText(const MarketClock& clock, const MarketState& state) {
  if (!state.open)
    return state.nextChange ? "market closed until " + marketTimeText(clock, *state.nextChange)
                            : "market closed";
  if (state.quotesExpectedFrom)
    return "market open, quotes expected from " + marketTimeText(clock, *state.quotesExpectedFrom);
  return {};
}

}  // namespace quotecheck
