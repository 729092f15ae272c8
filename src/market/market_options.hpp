// --market-hours and --market-open-grace, taken and described alike by
// check_quotecheck and quotecheck_exporter.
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

// The market hours file's statements, as both programs' help texts give them.
inline constexpr std::string_view kMarketHoursFileHelp =
    "Market hours file, a statement a line ('#' starts a comment): zone NAME (once;\n"
    "a zone database name or UTC), open DAY HH:MM DAY HH:MM (a weekly session in the\n"
    "zone's wall time; DAY Sun to Sat), closed YYYY-MM-DD or closed MM-DD (a whole\n"
    "day in the zone; MM-DD every year).\n";

struct MarketOptions {
  MarketSchedule schedule = defaultMarketSchedule();
  std::chrono::seconds openGrace = kDefaultMarketOpenGrace;
};

// --market-hours FILE|always and --market-open-grace SECONDS, as what
// follows the option's name in a usage error (" FILE: line 3: ...",
// " needs ..."), or empty when the value is sound.
std::string takeMarketHours(MarketOptions& options, std::string_view value);
std::string takeMarketOpenGrace(MarketOptions& options, std::string_view value);

}  // namespace quotecheck
