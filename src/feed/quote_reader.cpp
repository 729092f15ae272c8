#include "feed/quote_reader.hpp"

#include "json/tick_decode.hpp"

#include <algorithm>

namespace quotecheck {

void countGoldTick(FeedTally& mine, const MarketTick& tick, Clock::time_point arrived,
                   FeedReport& report) {
  ++mine.feedMessages;
  ++mine.tickCount;
  if (mine.tickCount == 1) {
    mine.firstTickTime = arrived;
  } else {
    mine.longestTickGap = std::max(mine.longestTickGap, arrived - mine.lastTickTime);
  }
  mine.lastTickTime = arrived;
  GoldTick gold{mine.tickCount, tick, std::nullopt};
  if (mine.lastTick.Bid > 0.0) gold.bidChange = tick.Bid - mine.lastTick.Bid;
  report.goldTick(gold);
  mine.lastTick = tick;
}

void handOverBatch(QuoteTally& tally, const FeedTally& mine, FeedReport& report) {
  std::lock_guard guard(tally.lock);
  if (tally.sealed) return;
  static_cast<FeedTally&>(tally) = mine;
  report.feedBatchEnded();
}

namespace {

// With a tally, the reader's count goes to it batch by batch; without one
// (a program that keeps its own counts of what it is told), only the report
// hears of the batch's end.
void readMessages(FeedConnection& conn, QuoteTally* tally, FeedReport& report,
                  QuoteReaderOptions options) {
  FeedTally mine;
  // Messages taken from one socket read arrived together: one clock reading
  // serves them all.
  std::optional<Clock::time_point> arrived;
  auto handOver = [&] {
    if (tally) {
      handOverBatch(*tally, mine, report);
    } else {
      report.feedBatchEnded();
    }
  };
  callBeforeReceiving(conn, [&] {
    handOver();
    arrived.reset();
  });
  bool announced = false;
  boost::beast::flat_buffer message;
  std::optional<FeedEnd> end;
  // Once the run drops the feed, what is still buffered is not read on: the
  // run has given its verdict.
  while (!feedClosing(conn)) {
    message.clear();
    end = readFeedMessage(conn, message);
    if (end) break;
    auto data = message.cdata();
    TickDecode decoded = decodeTick({static_cast<const char*>(data.data()), data.size()});
    if (!decoded.error.empty()) {
      ++mine.feedMessages;
      report.undecodableMessage(decoded.error);
      if (options.passOverUndecodable) continue;
      end = FeedEnd{FeedEndCause::undecodable, 0, std::move(decoded.error)};
      break;
    }
    const MarketTick& tick = decoded.tick;
    if (!announced) {
      report.firstMessage(tick);
      announced = true;
    }
    report.feedMessage(tick);
    if (tick.Symbol == kGoldSymbol) {
      if (!arrived) arrived = Clock::now();
      countGoldTick(mine, tick, *arrived, report);
    } else {
      ++mine.feedMessages;
    }
  }
  callBeforeReceiving(conn, nullptr);
  // A read that fails because the run is closing the feed is no fault of
  // the backend's.
  if (feedClosing(conn) || !end) end = FeedEnd{};
  mine.end = end;
  handOver();
  report.feedEnded(*end);
}

}  // namespace

void readQuotes(FeedConnection& conn, QuoteTally& tally, FeedReport& report,
                QuoteReaderOptions options) {
  readMessages(conn, &tally, report, options);
}

void readQuotes(FeedConnection& conn, FeedReport& report, QuoteReaderOptions options) {
  readMessages(conn, nullptr, report, options);
}

}  // namespace quotecheck
