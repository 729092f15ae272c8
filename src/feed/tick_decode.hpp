// Decoding ticks from JSON text.
//
// The text is validated as a whole first: a syntax error anywhere leaves the
// record all zero (the list empty). Members are matched by key, exactly or
// ignoring case, applied in order (a later member wins, a later null keeps the
// earlier value); a value of the wrong kind is an error that leaves its field
// zero while the other members still apply. `error` is empty when nothing
// went wrong, else the first error met, in words.
#pragma once

#include "feed/market_tick.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace quotecheck {

struct TickDecode {
  MarketTick tick;
  std::string error;
};

// One tick from the first JSON value of a feed message; anything after that
// value is ignored. An empty or all-blank message is an error.
TickDecode decodeTick(std::string_view message);

struct TickListDecode {
  std::vector<MarketTick> ticks;
  std::string error;
};

// A tick list from a complete JSON text (the daily tick file).
TickListDecode decodeTickList(std::string_view text);

}  // namespace quotecheck
