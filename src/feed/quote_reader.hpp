// Reading the quote feed: every message decoded, XAUUSD ticks counted, and
// all of it told to a report.
#pragma once

#include "base/clock.hpp"
#include "feed/feed_report.hpp"
#include "feed/quote_tally.hpp"
#include "net/feed_connection.hpp"

#include <chrono>
#include <string_view>

namespace quotecheck {

// The instrument that is counted.
inline constexpr std::string_view kGoldSymbol = "XAUUSD";

struct QuoteReaderOptions {
  // A message that does not decode as a tick is counted and passed over, and
  // the feed stays open (the exporter); otherwise the feed ends there.
  bool passOverUndecodable = false;
};

// Reads messages on the calling thread until a read fails, a message does
// not decode (unless passed over), or another thread drops the feed
// (closeFeedNow): tells `report` of the first message, of each message and
// XAUUSD tick, and of how the feed ended, and keeps the tally. Holding the
// feed open for as long as a program likes is calling this on a thread of its
// own and closeFeedNow to stop it.
void readQuotes(FeedConnection& conn, QuoteTally& tally, FeedReport& report,
                QuoteReaderOptions options = {});

// The same for a program that keeps its own counts of what it is told (the
// exporter, across reconnections): no tally is kept.
void readQuotes(FeedConnection& conn, FeedReport& report, QuoteReaderOptions options = {});

// The reader's step for one XAUUSD message: counts it as a feed message and a
// tick in the reader's own count, at `arrived` (the time of its socket read),
// and tells `report` (the tick-path benchmark measures it alone).
void countGoldTick(FeedTally& mine, const MarketTick& tick, Clock::time_point arrived,
                   FeedReport& report);

// The end of a socket read's messages: the reader's count goes to the tally
// and the report lets the batch's lines out, both under one taking of the
// tally's lock, unless the verdict has sealed the tally.
void handOverBatch(QuoteTally& tally, const FeedTally& mine, FeedReport& report);

}  // namespace quotecheck
