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
using LocalSeconds = date::local_seconds;
using LocalDays = date::local_days;
constexpr seconds kWeek{7 * 86400};
// A schedule that changes nowhere within this many days has no next change
// worth showing.
constexpr int kLookAheadDays = 550;

std::chrono::sys_days civilDay(LocalDays day) {
  return std::chrono::sys_days{days(day.time_since_epoch().count())};
}

// The schedule's day lines in force on a local date: its dated lines when it
// has any for that date, else the rules that name it.
std::vector<const DayChange*> linesOn(const MarketSchedule& schedule, LocalDays day) {
  std::vector<const DayChange*> dated;
  std::vector<const DayChange*> rules;
  const std::chrono::sys_days civil = civilDay(day);
  for (const DayChange& change : schedule.days) {
    if (!namesDay(change.day, civil)) continue;
    (change.day.kind == DayRuleKind::date ? dated : rules).push_back(&change);
  }
  return dated.empty() ? rules : dated;
}

seconds weekPosition(LocalSeconds when) {
  const LocalDays day = date::floor<days>(when);
  return days(date::weekday{day}.c_encoding()) + (when - day);
}

struct Instance {
  LocalSeconds start;
  LocalSeconds end;
};

// The session's occurrence that holds `when`, if one does.
std::optional<Instance> instanceAt(const WeeklySession& session, LocalSeconds when) {
  const seconds position = weekPosition(when);
  for (seconds p : {position, position + kWeek}) {
    if (p >= session.start && p < session.end) {
      const LocalSeconds start = when - (p - session.start);
      return Instance{start, start + (session.end - session.start)};
    }
  }
  return std::nullopt;
}

// The week's own gap around `when` (held by no session) is a weekend when
// it lasts a day or more, else a daily pause.
bool weekendGap(const MarketSchedule& schedule, LocalSeconds when) {
  const seconds position = weekPosition(when);
  seconds lastEnd = position - 2 * kWeek;
  seconds nextStart = position + 2 * kWeek;
  for (const WeeklySession& s : schedule.sessions) {
    for (int k = -2; k <= 1; ++k) {
      const seconds start = s.start + k * kWeek;
      const seconds end = s.end + k * kWeek;
      if (end <= position) lastEnd = std::max(lastEnd, end);
      if (start > position) nextStart = std::min(nextStart, start);
    }
  }
  return nextStart - lastEnd >= days(1);
}

// What closes the market at a wall time, if anything.
struct Closure {
  bool closed = false;
  // The first line, in the file's order, that closes it; none: the week's gap.
  const DayChange* line = nullptr;
};

Closure closureAt(const MarketSchedule& schedule, LocalSeconds when) {
  const DayChange* first = nullptr;
  const auto consider = [&first](const DayChange* change) {
    if (!first || change < first) first = change;
  };
  const LocalDays today = date::floor<days>(when);
  for (const DayChange* change : linesOn(schedule, today))
    if (change->kind == DayChangeKind::closed) consider(change);
  bool trading = false;
  for (const WeeklySession& session : schedule.sessions) {
    const auto instance = instanceAt(session, when);
    if (!instance) continue;
    const DayChange* stop = nullptr;
    const auto stops = [&stop](const DayChange* change) {
      if (!stop || change < stop) stop = change;
    };
    // A session belongs to the day it ends on, as an exchange's trade date.
    for (const DayChange* change : linesOn(schedule, date::floor<days>(instance->end - seconds(1))))
      if (change->kind == DayChangeKind::holiday) stops(change);
    for (LocalDays day = date::floor<days>(instance->start); day <= today; day += days(1)) {
      for (const DayChange* change : linesOn(schedule, day)) {
        const LocalSeconds at = LocalSeconds(day) + change->at;
        if (change->kind == DayChangeKind::halt && at >= instance->start && at <= when)
          stops(change);
      }
    }
    if (stop) {
      consider(stop);
    } else {
      trading = true;
    }
  }
  if (first) return {true, first};
  return {!trading, nullptr};
}

bool openAt(const MarketClock& clock, SysSeconds when) {
  if (clock.schedule.always) return true;
  return !closureAt(clock.schedule, clock.zone->to_local(when)).closed;
}

// The moments a wall time names: one, two for a time that comes twice when
// summer time ends; a time skipped when it starts comes as the change itself.
void addMoments(std::vector<SysSeconds>& moments, const MarketClock& clock, LocalSeconds local) {
  moments.push_back(clock.zone->to_sys(local, date::choose::earliest));
  moments.push_back(clock.zone->to_sys(local, date::choose::latest));
}

// Calls `visit` with each moment after `from` at which the market may open
// or close, in order, until it returns true or the look-ahead ends. The state
// only changes at a day's start (closed days), a session's start or end, a
// halt, or a change of the zone's offset.
template <class Visit>
void walkMoments(const MarketClock& clock, SysSeconds from, Visit visit) {
  const LocalDays first = date::floor<days>(clock.zone->to_local(from));
  std::vector<SysSeconds> moments;
  for (LocalDays day = first - days(1); day < first + days(kLookAheadDays); day += days(1)) {
    moments.clear();
    addMoments(moments, clock, LocalSeconds(day));
    const SysSeconds midnight = moments.front();
    const date::sys_info info = clock.zone->get_info(midnight);
    if (info.end > midnight && info.end < midnight + days(2)) moments.push_back(info.end);
    const seconds weekday = days(date::weekday{day}.c_encoding());
    for (const WeeklySession& s : clock.schedule.sessions) {
      for (seconds edge : {s.start % kWeek, s.end % kWeek}) {
        if (edge >= weekday && edge < weekday + days(1))
          addMoments(moments, clock, LocalSeconds(day) + (edge - weekday));
      }
    }
    for (const DayChange* change : linesOn(clock.schedule, day))
      if (change->kind == DayChangeKind::halt)
        addMoments(moments, clock, LocalSeconds(day) + change->at);
    std::sort(moments.begin(), moments.end());
    moments.erase(std::unique(moments.begin(), moments.end()), moments.end());
    for (SysSeconds moment : moments)
      if (moment > from && visit(moment)) return;
  }
}

// The first moment after `from` whose state differs from the state at `from`.
std::optional<SysSeconds> nextChange(const MarketClock& clock, SysSeconds from) {
  if (clock.schedule.always) return std::nullopt;
  const bool openNow = openAt(clock, from);
  std::optional<SysSeconds> change;
  walkMoments(clock, from, [&](SysSeconds moment) {
    if (openAt(clock, moment) == openNow) return false;
    change = moment;
    return true;
  });
  return change;
}

// Why the market is closed from `from` until it opens again: the first
// line that names part of that stretch, else the week's gap at `from`.
std::string closedReason(const MarketClock& clock, SysSeconds from) {
  const MarketSchedule& schedule = clock.schedule;
  const Closure atFrom = closureAt(schedule, clock.zone->to_local(from));
  if (atFrom.line) return atFrom.line->reason;
  std::string reason = weekendGap(schedule, clock.zone->to_local(from)) ? "weekend" : "daily pause";
  walkMoments(clock, from, [&](SysSeconds moment) {
    const Closure closure = closureAt(schedule, clock.zone->to_local(moment));
    if (closure.line) reason = closure.line->reason;
    return !closure.closed || closure.line;
  });
  return reason;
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
  if (!rule.rule && rule.fault == ZoneRuleFault::missing && !schedule.zoneFallback.empty()) {
    rule.rule = schedule.zoneFallback;
    load.note = "market hours: " + rule.error + "; the default calendar follows the US rule " +
                schedule.zoneFallback + " instead";
  }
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
    state.reason = closedReason(clock, now);
    return state;
  }
  if (state.nextChange) state.reason = closedReason(clock, *state.nextChange);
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

namespace {

std::string closedText(const MarketClock& clock, const MarketState& state) {
  std::string text = "market closed";
  if (!state.reason.empty()) text += " (" + state.reason + ")";
  if (state.nextChange) text += " until " + marketTimeText(clock, *state.nextChange);
  return text;
}

}  // namespace

std::string marketStateText(const MarketClock& clock, const MarketState& state) {
  if (!state.open) return closedText(clock, state);
  if (state.quotesExpectedFrom)
    return "market open, quotes expected from " + marketTimeText(clock, *state.quotesExpectedFrom);
  return {};
}

std::string marketChangeText(const MarketClock& clock, const MarketState& state) {
  if (!state.open) return closedText(clock, state);
  if (!state.nextChange) return "market open";
  std::string text = "market open until " + marketTimeText(clock, *state.nextChange);
  if (!state.reason.empty()) text += ", then closed (" + state.reason + ")";
  return text;
}

}  // namespace quotecheck
