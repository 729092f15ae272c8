// --market-hours-show: a schedule's next opens and closes, each close with
// its reason, for an operator to read before trusting the schedule.
#pragma once

#include "market/market_clock.hpp"
#include "market/market_options.hpp"

#include <string>

namespace quotecheck {

struct MarketHoursShow {
  std::string text;   // what the program prints, lines ending in '\n'
  std::string error;  // the zone could not be loaded
};

// "market hours: <schedule>", the zone's note if any, the state at `now`,
// then the next options.showChanges changes:
//   Thu 2026-12-24 09:00 EST (14:00 UTC)  open now
//   Thu 2026-12-24 13:45 EST (18:45 UTC)  closes (Christmas Eve)
//   Sun 2026-12-27 18:00 EST (23:00 UTC)  opens
MarketHoursShow showMarketHours(const MarketOptions& options, SysSeconds now);

// The listing alone, for a loaded clock.
std::string marketChangesText(const MarketClock& clock, SysSeconds now, int count);

}  // namespace quotecheck
