#include "market/market_options.hpp"

#include <charconv>

namespace quotecheck {

namespace {

// A day: longer is no grace, and an open that late is a schedule's business.
constexpr long kLargestGrace = 86400;

}  // namespace

std::string takeMarketHours(MarketOptions& options, std::string_view value) {
  MarketScheduleParse parse = marketScheduleFrom(value);
  if (!parse.error.empty()) return " " + parse.error;
  options.schedule = std::move(parse.schedule);
  return {};
}

std::string takeMarketOpenGrace(MarketOptions& options, std::string_view value) {
  long seconds = -1;
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), seconds);
  if (value.empty() || ec != std::errc{} || end != value.data() + value.size() || seconds < 0 ||
      seconds > kLargestGrace)
    return " needs whole seconds from 0 to 86400";
  options.openGrace = std::chrono::seconds(seconds);
  return {};
}

}  // namespace quotecheck
