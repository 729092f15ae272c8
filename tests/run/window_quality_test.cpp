// The quote judge between the reader and the run's report: it passes every
// call on, and what it hands the record is its standing at the end of the
// last batch the reader handed over, never of a tick after it.
#include <gtest/gtest.h>

#include "run/window_quality.hpp"

#include <string>
#include <thread>
#include <vector>

namespace quotecheck {
namespace {

struct Heard : FeedReport {
  std::vector<std::string> calls;
  void firstMessage(const MarketTick&) override { calls.push_back("first"); }
  void feedMessage(const MarketTick&) override { calls.push_back("message"); }
  void goldTick(const GoldTick& gold) override {
    calls.push_back("gold " + std::to_string(gold.count));
  }
  void undecodableMessage(std::string_view error) override {
    calls.push_back("undecodable " + std::string(error));
  }
  void feedBatchEnded() override { calls.push_back("batch"); }
  void feedEnded(const FeedEnd&) override { calls.push_back("ended"); }
};

MarketTick tick(double bid, double ask, std::int64_t stamp) {
  MarketTick t;
  t.Symbol = "XAUUSD";
  t.Bid = bid;
  t.Ask = ask;
  t.Timestamp = stamp;
  return t;
}

TEST(QualityWatch, HandsOverItsStandingOnlyAtTheEndOfABatch) {
  Heard inner;
  QualityWatch watch(QuoteJudgeSettings{}, inner);
  const MarketTick first = tick(2650, 2650.5, 100);
  const MarketTick crossed = tick(2651, 2650, 101);
  watch.firstMessage(first);
  watch.feedMessage(first);
  watch.goldTick(GoldTick{1, first, std::nullopt});
  watch.goldTick(GoldTick{2, first, 0.0});
  EXPECT_EQ(watch.counted().judge.ticks, 0u) << "a batch still being read";
  watch.feedBatchEnded();
  EXPECT_EQ(watch.counted().judge.ticks, 2u);
  EXPECT_EQ(watch.counted().judge.duplicates, 1u);
  EXPECT_EQ(watch.counted().priceChanges, 1u);
  // Taken in, but in a batch never handed over: not counted.
  watch.goldTick(GoldTick{3, crossed, 1.0});
  EXPECT_EQ(watch.counted().judge.ticks, 2u);
  EXPECT_EQ(watch.counted().judge.crossed, 0u);
  watch.undecodableMessage("bad");
  watch.feedEnded(FeedEnd{});
  EXPECT_EQ(inner.calls, (std::vector<std::string>{"first", "message", "gold 1", "gold 2", "batch",
                                                   "gold 3", "undecodable bad", "ended"}));
  watch.feedBatchEnded();
  EXPECT_EQ(watch.counted().judge.ticks, 3u);
  EXPECT_EQ(watch.counted().judge.crossed, 1u);
  EXPECT_EQ(watch.counted().priceChanges, 2u);
}

// The ticks of one batch share one receipt time, as the reader's count
// does, however long the batch takes.
TEST(QualityWatch, TicksOfABatchShareTheirReceiptTime) {
  Heard inner;
  QualityWatch watch(QuoteJudgeSettings{}, inner);
  const MarketTick a = tick(2650, 2650.5, 100);
  const MarketTick b = tick(2651, 2651.5, 101);
  watch.goldTick(GoldTick{1, a, std::nullopt});
  watch.feedBatchEnded();
  const double firstBatch = *watch.counted().judge.lastPriceChange;
  const auto later = [] {
    std::this_thread::sleep_until(std::chrono::system_clock::now() + std::chrono::milliseconds(20));
  };
  later();
  watch.goldTick(GoldTick{2, b, 1.0});
  later();
  watch.goldTick(GoldTick{3, b, 0.0});
  watch.feedBatchEnded();
  EXPECT_GE(*watch.counted().judge.lastPriceChange - firstBatch, 0.02) << "a new batch, a new time";
  EXPECT_EQ(watch.counted().judge.unchangedSeconds, 0) << "one receipt time for the batch";
}

}  // namespace
}  // namespace quotecheck
