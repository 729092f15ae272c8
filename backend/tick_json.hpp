// The JSON form of a tick as the backend sends and stores it.
#pragma once

#include <string>

#include "json/market_tick.hpp"

namespace quotecheck::backend {

// How the bid is written: a JSON number, or (to play a malformed feed) the
// same digits as a JSON string.
enum class BidForm { Number, Text };

// One compact object with the keys "type", "symbol", "bid", "ask", "spread",
// "timestamp" and "lp", prices written with `decimals` digits after the point.
std::string tickJson(const MarketTick& tick, int decimals, BidForm bid = BidForm::Number);

}  // namespace quotecheck::backend
