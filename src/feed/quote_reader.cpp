#include "feed/quote_reader.hpp"

#include "json/tick_decode.hpp"

#include <algorithm>

namespace quotecheck {

void countGoldTick(FeedTally& mine, const MarketTick& tick, Clock::time_point arrived,
                   Report& report) {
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

void handOverBatch(QuoteTally& tally, const FeedTally& mine, Report& report) {
  std::lock_guard guard(tally.lock);
  if (tally.sealed) return;
  static_cast<FeedTally&>(tally) = mine;
  report.feedBatchEnded();
}

namespace {

// With a tally, the reader's count goes to it batch by batch; without one
// (a program that keeps its own counts of what it is told), only the report
// hears of the batch's end.
void readMessages(FeedConnection& conn, QuoteTally* tally, Report& report) {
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
  FeedEnd end = FeedEnd::readFailed;
  FeedRead read;
  std::string error;
  // Once the run drops the feed, what is still buffered is not read on: the
  // run has given its verdict.
  while (!feedClosing(conn)) {
    message.clear();
    read = readFeedMessage(conn, message);
    if (read.end != FeedReadEnd::none) {
      error = std::move(read.error);
      break;
    }
    auto data = message.cdata();
    TickDecode decoded = decodeTick({static_cast<const char*>(data.data()), data.size()});
    if (!decoded.error.empty()) {
      ++mine.feedMessages;
      end = FeedEnd::decodeFailed;
      error = std::move(decoded.error);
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
  const bool closedByRun = feedClosing(conn);
  if (!closedByRun) mine.readError = error;
  handOver();
  if (closedByRun) {
    report.feedStopped({});
  } else {
    report.feedStopped({end, read.end, read.closeCode, error});
  }
}

}  // namespace

void readQuotes(FeedConnection& conn, QuoteTally& tally, Report& report) {
  readMessages(conn, &tally, report);
}

void readQuotes(FeedConnection& conn, Report& report) {
  readMessages(conn, nullptr, report);
}

}  // namespace quotecheck
