// --market-hours and --market-open-grace, taken alike by check_quotecheck
// and quotecheck_exporter.
#pragma once

#include "market/market_clock.hpp"
#include "market/market_schedule.hpp"

#include <chrono>
#include <string>
#include <string_view>

namespace quotecheck {

struct MarketOptions {
  MarketSchedule schedule = defaultMarketSchedule();
  std::chrono::seconds openGrace = kDefaultMarketOpenGrace;
};

// Whether `longName` is one of the two options.
bool isMarketOption(std::string_view longName);

// Applies --market-hours FILE|always or --market-open-grace SECONDS; the
// usage error (naming the option, and for a file its line), or empty.
std::string applyMarketOption(MarketOptions& options, std::string_view longName,
                              std::string_view value);

}  // namespace quotecheck
