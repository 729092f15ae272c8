// The quote judge over a run's window: every XAUUSD tick the window counts is
// weighed as it is read, and what the judge found goes into the run's record
// with exactly the ticks the verdict counted.
#pragma once

#include "feed/feed_report.hpp"
#include "run/quote_judge.hpp"

#include <cstdint>
#include <optional>

namespace quotecheck {

// What the judge found over the window.
struct WindowQuality {
  QuoteJudgeState judge;  // its standing after the window's last counted tick
  // Ticks whose bid or ask differed from the tick before; the first counts,
  // so 1 with two ticks or more means the price never moved in the window.
  std::uint64_t priceChanges = 0;
};

// Stands between the quote reader and the run's report: judges each XAUUSD
// tick, receipt time on the system clock (one reading for the ticks of one
// socket read, as the reader counts them), then passes every call on. The
// standing is taken at each batch's end, which the reader tells only while
// the tally is open: `counted` never holds a tick the verdict did not count.
class QualityWatch final : public FeedReport {
 public:
  QualityWatch(const QuoteJudgeSettings& settings, FeedReport& inner);

  void firstMessage(const MarketTick& tick) override { inner_.firstMessage(tick); }
  void feedMessage(const MarketTick& tick) override { inner_.feedMessage(tick); }
  void goldTick(const GoldTick& gold) override;
  void undecodableMessage(std::string_view error) override { inner_.undecodableMessage(error); }
  void feedBatchEnded() override;
  void feedEnded(const FeedEnd& end) override { inner_.feedEnded(end); }

  // As of the last batch handed over; read it under the tally's lock, or
  // once the reader has ended.
  const WindowQuality& counted() const { return counted_; }

 private:
  FeedReport& inner_;
  QuoteJudge judge_;
  std::uint64_t priceChanges_ = 0;
  WindowQuality counted_;
  std::optional<double> batchReceived_;
};

}  // namespace quotecheck
