// Decoding ticks from JSON text.
//
// The text is validated as a whole: a syntax error anywhere leaves the
// record all zero (a list's elements void, tick_list_stream.hpp). Members are
// matched by key, exactly or ignoring case, applied in order (a later member
// wins, a later null keeps the earlier value); a value of the wrong kind, or
// a number that does not fit, is an error that leaves its field as it was
// (zero unless an earlier member set it) while the other members still
// apply. `error` is empty when nothing
// went wrong, else the first error met, in words, such as
// `tick field "bid": expected a number, got a string` or
// `invalid JSON at offset 17: syntax error`.
#pragma once

#include "json/market_tick.hpp"

#include <string>
#include <string_view>

namespace quotecheck {

struct TickDecode {
  MarketTick tick;
  std::string error;
};

// One tick from the first JSON value of a feed message; anything after that
// value is ignored. An empty or all-blank message is an error. In strings,
// each byte that is not UTF-8 and each unpaired surrogate escape reads as
// U+FFFD; values may nest up to 10,000 levels.
TickDecode decodeTick(std::string_view message);

}  // namespace quotecheck
