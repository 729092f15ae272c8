// The quote record of the feed messages and of the daily tick file.
#pragma once

#include <cstdint>
#include <string>

namespace quotecheck {

struct MarketTick {
  std::string Type;            // "type": the backend's label, carried, never examined
  std::string Symbol;          // "symbol", such as "XAUUSD"
  double Bid = 0;              // "bid"
  double Ask = 0;              // "ask"
  double Spread = 0;           // "spread", as sent; never recomputed
  std::int64_t Timestamp = 0;  // "timestamp", whole seconds since the epoch
  std::string LP;              // "lp": the liquidity provider

  bool operator==(const MarketTick&) const = default;
};

}  // namespace quotecheck
