// Whether the market is open at a given moment and why not, when that next
// changes, and whether quotes are expected yet after the open.
#pragma once

#include "market/market_schedule.hpp"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace Posix {
class time_zone;
}

namespace quotecheck {

// A schedule with its zone loaded, ready to answer for any moment.
struct MarketClock {
  MarketSchedule schedule;
  // Its rule (date's ptz.h, header-only: the static and cross-built programs
  // convert as the dynamic ones do); none with `always`.
  std::shared_ptr<const Posix::time_zone> zone;
};

struct MarketClockLoad {
  std::optional<MarketClock> clock;
  std::string error;  // the zone could not be loaded: names it
  // Said once by each program: the default schedule follows kNewYorkRule
  // because the zone database has no America/New_York.
  std::string note;
};

MarketClockLoad loadMarketClock(MarketSchedule schedule);

// The grace after an open before silence counts.
inline constexpr std::chrono::seconds kDefaultMarketOpenGrace{300};

struct MarketState {
  bool open = true;
  // Open, and open for the whole grace before this moment.
  bool quotesExpected = true;
  // The next open (while closed) or close (while open); none with `always`
  // or when nothing changes within a year and a half.
  std::optional<SysSeconds> nextChange;
  // Open but within the grace: when quotes are expected.
  std::optional<SysSeconds> quotesExpectedFrom;
  // Why the market is closed now, or why it closes next: the first name a
  // line of the schedule gives the closed stretch ("Good Friday", "Christmas
  // Eve"), else "weekend" (a gap of a day or more between the week's
  // sessions) or "daily pause". Empty with `always` or with no next close.
  std::string reason;
};

MarketState marketStateAt(const MarketClock& clock, SysSeconds now, std::chrono::seconds grace);

// A moment as the schedule shows it, to the minute, then in UTC:
// "Sun 2026-12-27 18:00 EST (23:00 UTC)"; the UTC part names its own day
// when that differs: "Sun 2026-03-15 20:00 EDT (Mon 00:00 UTC)".
std::string marketTimeText(const MarketClock& clock, SysSeconds when);

// The market in words for a status line: "market closed (Good Friday) until
// <time>", "market open, quotes expected from <time>" within the grace, or
// empty while quotes are expected.
std::string marketStateText(const MarketClock& clock, const MarketState& state);

// The market in words for a log line at each change: "market closed (Good
// Friday) until <time>", or "market open until <time>, then closed
// (weekend)"; "market open" alone when it never closes.
std::string marketChangeText(const MarketClock& clock, const MarketState& state);

}  // namespace quotecheck
