// --market-hours, --market-open-grace and --market-hours-show, taken alike
// by check_quotecheck and quotecheck_exporter.
#pragma once

#include "cli/command_line.hpp"
#include "market/market_clock.hpp"
#include "market/market_schedule.hpp"

#include <chrono>
#include <string>
#include <string_view>

namespace quotecheck {

// Up to a day: longer is no grace, and an open that late is a schedule's
// business.
inline constexpr SecondsLimits kMarketOpenGraceLimits{0, 86400};

struct MarketOptions {
  MarketSchedule schedule = defaultMarketSchedule();
  std::chrono::seconds openGrace = kDefaultMarketOpenGrace;
  // --market-hours-show: print the schedule's next this many changes and
  // exit; 0: the program runs.
  int showChanges = 0;
};

// --market-hours-show without a count: 20 changes, ten opens and ten closes,
// two weeks of the default calendar.
inline constexpr int kDefaultShownChanges = 20;

// --market-hours FILE|always and --market-open-grace SECONDS, as what
// follows the option's name in a usage error (" FILE: line 3: ...",
// " needs ..."), or empty when the value is sound.
std::string takeMarketHours(MarketOptions& options, std::string_view value);
std::string takeMarketOpenGrace(MarketOptions& options, std::string_view value);
// --market-hours-show[=N] (market_show.hpp): `value` is empty without a count.
std::string takeMarketHoursShow(MarketOptions& options, std::string_view value);

}  // namespace quotecheck
