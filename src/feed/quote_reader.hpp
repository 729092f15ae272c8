// The task that reads the quote feed during the monitoring window.
#pragma once

#include "console/clock_time.hpp"
#include "feed/end_signal.hpp"
#include "net/feed_connection.hpp"
#include "json/market_tick.hpp"
#include "feed/quote_tally.hpp"

#include <memory>
#include <string>

namespace quotecheck {

// The instrument that is counted.
inline constexpr std::string_view kGoldSymbol = "XAUUSD";

// Reads messages until a read or a decoding fails: announces the first message,
// writes one line per XAUUSD tick and keeps the tally. Reports the failure
// (unless the run has begun to close the feed), raises `done` and returns.
// Runs on a thread of its own; it shares ownership of everything it touches,
// so the run may end without waiting for it.
void quoteReader(std::shared_ptr<FeedConnection> conn, std::shared_ptr<QuoteTally> tally,
                 std::shared_ptr<EndSignal> done);

// Counts one XAUUSD message as a feed message and a tick and writes its line,
// all under one taking of the tally's lock. `clock` is the reader's own cache
// of the tick times' clock text.
void recordGoldTick(QuoteTally& tally, const MarketTick& tick, ClockTimeCache& clock);

}  // namespace quotecheck
