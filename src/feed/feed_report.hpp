// What the quote reader tells as it reads: each message and XAUUSD tick, the
// end of each socket read, and how the feed ended. Every method does nothing
// unless a report overrides it; the run's report (run/run_report.hpp) adds
// the rest of a run to it.
#pragma once

#include "json/market_tick.hpp"
#include "net/feed_end.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace quotecheck {

// One XAUUSD tick as the reader counted it.
struct GoldTick {
  std::int64_t count = 0;  // its number among the feed's XAUUSD ticks, from 1
  const MarketTick& tick;
  // Bid minus the previous XAUUSD tick's bid; none while that was not positive.
  std::optional<double> bidChange;
};

// Every call comes from the reader's thread. The ticks of one socket read are
// counted in the tally together, and feedBatchEnded comes while the tally's
// lock is held for that: a report lets the lines of the batch out there, so
// each tick's line is out before a verdict that counts it, and no line of a
// tick the verdict did not count is ever out.
struct FeedReport {
  virtual ~FeedReport() = default;

  virtual void firstMessage(const MarketTick&) {}
  virtual void feedMessage(const MarketTick&) {}  // every decoded message, any symbol
  virtual void goldTick(const GoldTick&) {}
  // Every message that did not decode as a tick, whether the reader passes
  // over it or the feed ends there.
  virtual void undecodableMessage(std::string_view /*error*/) {}
  // The reader has handled every message of what the socket delivered and
  // is about to read it again, perhaps to wait, or it ends: one call per
  // socket read, none once the verdict has counted.
  virtual void feedBatchEnded() {}
  virtual void feedEnded(const FeedEnd&) {}
};

}  // namespace quotecheck
