#include "feed/quote_reader.hpp"

#include "json/tick_decode.hpp"

#include <algorithm>

namespace quotecheck {

namespace {

// The tally's lock is held.
void noteGoldTickTime(QuoteTally& tally) {
  const auto now = std::chrono::steady_clock::now();
  if (tally.tickCount == 1) {
    tally.firstTickTime = now;
  } else {
    tally.longestTickGap = std::max(tally.longestTickGap, now - tally.lastTickTime);
  }
  tally.lastTickTime = now;
}

void countFeedMessage(QuoteTally& tally) {
  std::lock_guard guard(tally.lock);
  ++tally.feedMessages;
}

void noteReadError(QuoteTally& tally, const std::string& error) {
  std::lock_guard guard(tally.lock);
  tally.readError = error;
}

GoldTick goldTickOf(std::int64_t count, const MarketTick& tick, double previousBid) {
  GoldTick gold{count, tick, std::nullopt};
  if (previousBid > 0.0) gold.bidChange = tick.Bid - previousBid;
  return gold;
}

// Without a tally, only what telling a tick needs: its number and the bid
// before it.
struct Untallied {
  std::int64_t ticks = 0;
  double lastBid = 0;
};

void readMessages(FeedConnection& conn, QuoteTally* tally, Report& report);

}  // namespace

void countGoldTick(QuoteTally& tally, const MarketTick& tick, Report& report) {
  std::lock_guard guard(tally.lock);
  ++tally.feedMessages;
  ++tally.tickCount;
  noteGoldTickTime(tally);
  report.goldTick(goldTickOf(tally.tickCount, tick, tally.lastTick.Bid));
  tally.lastTick = tick;
}

void readQuotes(FeedConnection& conn, QuoteTally& tally, Report& report) {
  readMessages(conn, &tally, report);
}

void readQuotes(FeedConnection& conn, Report& report) {
  readMessages(conn, nullptr, report);
}

namespace {

void readMessages(FeedConnection& conn, QuoteTally* tally, Report& report) {
  Untallied untallied;
  callBeforeWaiting(conn, [&report] { report.feedWaiting(); });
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
      if (tally) countFeedMessage(*tally);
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
    if (tick.Symbol != kGoldSymbol) {
      if (tally) countFeedMessage(*tally);
    } else if (tally) {
      countGoldTick(*tally, tick, report);
    } else {
      report.goldTick(goldTickOf(++untallied.ticks, tick, untallied.lastBid));
      untallied.lastBid = tick.Bid;
    }
  }
  // A read that fails because the run is closing the feed is no fault of
  // the backend's.
  if (feedClosing(conn)) {
    report.feedStopped({});
  } else {
    if (tally) noteReadError(*tally, error);
    report.feedStopped({end, read.end, read.closeCode, error});
  }
  callBeforeWaiting(conn, nullptr);
}

}  // namespace

}  // namespace quotecheck
