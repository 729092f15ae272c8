#include "market/market_options.hpp"

namespace quotecheck {

std::string takeMarketHours(MarketOptions& options, std::string_view value) {
  MarketScheduleParse parse = marketScheduleFrom(value);
  if (!parse.error.empty()) return " " + parse.error;
  options.schedule = std::move(parse.schedule);
  return {};
}

std::string takeMarketOpenGrace(MarketOptions& options, std::string_view value) {
  auto seconds = wholeSecondsWithin(value, kMarketOpenGraceLimits);
  if (!seconds) return needsSecondsWithin(kMarketOpenGraceLimits);
  options.openGrace = std::chrono::seconds(*seconds);
  return {};
}

}  // namespace quotecheck
