// What the quote reader has seen of the feed, shared with whoever reads it
// (the run, for its verdict and record).
#pragma once

#include "base/clock.hpp"
#include "json/market_tick.hpp"
#include "net/feed_end.hpp"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>

namespace quotecheck {

// The counts themselves. The reader keeps its own copy as it goes and hands
// it to the shared tally once per socket read.
struct FeedTally {
  std::int64_t tickCount = 0;     // XAUUSD ticks
  std::int64_t feedMessages = 0;  // every data message read, any symbol
  MarketTick lastTick;            // the latest XAUUSD tick
  Clock::time_point firstTickTime{};
  Clock::time_point lastTickTime{};
  Clock::duration longestTickGap{};  // between two XAUUSD ticks
  std::optional<FeedEnd> end;        // how the feed ended, once it has
};

struct QuoteTally : FeedTally {
  std::mutex lock;  // guards every value
  // The verdict has taken the count: the reader adds nothing more, and lets
  // out no line that the verdict did not count.
  bool sealed = false;
};

}  // namespace quotecheck
